#include "app/TlsSetup.h"
#include "checks/InternetCheck.h"
#include "tests/support/BridgeRecorder.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestNetwork.h"

#include <QtTest>

namespace {

// The check as the window sees it: every outcome is either the success signal
// or a window call.
struct Probe
{
    // Exactly one of two things happens per finished probe: passed gains an entry on success, or
    // window records a call on failure.
    InternetCheck check;
    BridgeRecorder window;
    QSignalSpy passed{&check, &InternetCheck::afterInternetChecks};

    Probe() { window.attach(&check); }
    // The sum counts any outcome. One success and no window calls gives 1, and so does one
    // "internetError" call and no success.
    int outcomes() const { return passed.count() + window.calls().size(); }
};

} // namespace

class TestInternetCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void probe_data();
    void probe();
    void statusAsTheStackReportsIt_data();
    void statusAsTheStackReportsIt();
    void retryAfterFailure();
    void olderManagersReleased();
    void newerProbeSupersedesPending();
    void stalledProbeEndsInTheErrorScreen_data();
    void stalledProbeEndsInTheErrorScreen();
};

void TestInternetCheck::initTestCase()
{
    TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem());
}

void TestInternetCheck::probe_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("success");

    QTest::newRow("stand-in answers") << "trusted" << true;
    // The network stack reports a 500 status as an error of its own.
    QTest::newRow("http 500 page") << "http500" << false;
    QTest::newRow("nothing listening") << "none" << false;
    QTest::newRow("untrusted certificate") << "untrusted" << false;
}

void TestInternetCheck::probe()
{
    QFETCH(QString, server);
    QFETCH(bool, success);

    StandIn standIn;
    QString url = QStringLiteral("https://127.0.0.1:%1/").arg(TestNetwork::unusedPort());
    if (server != QLatin1String("none")) {
        QVERIFY2(standIn.start(0, server == QLatin1String("untrusted")),
                 qPrintable(standIn.errorString()));
        url = standIn.origin() + QLatin1Char('/');
    }
    if (server == QLatin1String("http500"))
        QVERIFY(standIn.setFaults({QStringLiteral("http500@/")}));

    Probe p;
    p.check.setProbeUrl(url);
    p.check.testInternet();
    // The answer never comes inside the call.
    QCOMPARE(p.outcomes(), 0);
    QTRY_COMPARE(p.outcomes(), 1);

    if (success) {
        QCOMPARE(p.passed.count(), 1);
        QCOMPARE(p.window.summary(), QStringList());
    } else {
        QCOMPARE(p.passed.count(), 0);
        QCOMPARE(p.window.summary(), QStringList{"internetError"});
    }
    if (server == QLatin1String("http500")) {
        // The probe did reach the page that failed.
        const QStringList log = standIn.requestLog();
        QVERIFY(!log.isEmpty());
        // The last logged request may end in a blank or in a newline after the path, so both forms
        // are accepted.
        QVERIFY2(log.last().startsWith(QLatin1String("GET / ")) ||
                     log.last().startsWith(QLatin1String("GET /\n")),
                 qPrintable(log.last()));
    }
}

void TestInternetCheck::statusAsTheStackReportsIt_data()
{
    // Whatever the network stack does not flag as an error is a working
    // connection, whatever the body: only the reply's own error decides.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");

    QTest::newRow("200 html") << 200 << QByteArray("<html>portal</html>") << true;
    QTest::newRow("200 empty") << 200 << QByteArray() << true;
    QTest::newRow("204") << 204 << QByteArray() << true;
    // A 302 is neither followed nor flagged as an error, so the body "moved" still counts as a
    // working connection.
    QTest::newRow("302 not followed") << 302 << QByteArray("moved") << true;
    QTest::newRow("404") << 404 << QByteArray("missing") << false;
    QTest::newRow("500") << 500 << QByteArray("<html>oops</html>") << false;
    QTest::newRow("503") << 503 << QByteArray() << false;
}

void TestInternetCheck::statusAsTheStackReportsIt()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, success);

    LocalHttpServer server;
    QVERIFY(server.listen());
    Probe p;
    p.check.setProbeUrl(server.origin() + QLatin1Char('/'));
    p.check.testInternet();
    // The request is checked before any answer is given, since the server holds it until respond
    // is called.
    QTRY_COMPARE(server.count(), 1);
    QCOMPARE(server.request(0).method, QStringLiteral("GET"));
    QCOMPARE(server.request(0).target, QStringLiteral("/"));
    server.respond(0, body, status, "text/html");
    QTRY_COMPARE(p.outcomes(), 1);
    QCOMPARE(p.passed.count(), success ? 1 : 0);
    QCOMPARE(p.window.summary(), success ? QStringList() : QStringList{"internetError"});
}

void TestInternetCheck::retryAfterFailure()
{
    StandIn standIn;
    const int port = TestNetwork::unusedPort();
    QVERIFY(port > 0);

    Probe p;
    p.check.setProbeUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port));
    p.check.testInternet();
    QTRY_COMPARE(p.outcomes(), 1);
    QCOMPARE(p.window.summary(), QStringList{"internetError"});

    QVERIFY2(standIn.start(port), qPrintable(standIn.errorString()));
    p.check.testInternet();
    QTRY_COMPARE(p.outcomes(), 2);
    QCOMPARE(p.passed.count(), 1);
    QCOMPARE(p.window.summary(), QStringList{"internetError"});
}

void TestInternetCheck::olderManagersReleased()
{
    LocalHttpServer server;
    QVERIFY(server.listen());
    Probe p;
    p.check.setProbeUrl(server.origin() + QLatin1Char('/'));

    // Four rounds each start a fresh probe. QTRY is used on liveManagers because the older manager
    // may be released after the reply has already been delivered.
    for (int round = 1; round <= 4; ++round) {
        p.check.testInternet();
        QTRY_COMPARE(server.count(), round);
        server.respond(round - 1, "<html>hello</html>", 200, "text/html");
        QTRY_COMPARE(p.passed.count(), round);
        // Only the newest manager is kept.
        QTRY_COMPARE(TestNetwork::liveManagers(p.check), 1);
    }
    QCOMPARE(p.window.summary(), QStringList());
}

void TestInternetCheck::newerProbeSupersedesPending()
{
    LocalHttpServer server;
    QVERIFY(server.listen());
    Probe p;
    p.check.setProbeUrl(server.origin() + QLatin1Char('/'));

    p.check.testInternet();
    QTRY_COMPARE(server.count(), 1);
    // The second probe is started while the first has had no answer.
    p.check.testInternet();
    QTRY_COMPARE(server.count(), 2);

    // The first probe goes with its manager: its connection is closed and it
    // can never report.
    QTRY_VERIFY(server.closedByClient(0));
    QTRY_COMPARE(TestNetwork::liveManagers(p.check), 1);
    // Zero outcomes means the superseded probe reported neither success nor failure, even though
    // its request reached the server.
    QCOMPARE(p.outcomes(), 0);

    server.respond(1, "ok", 200, "text/plain");
    QTRY_COMPARE(p.outcomes(), 1);
    QCOMPARE(p.passed.count(), 1);
}

void TestInternetCheck::stalledProbeEndsInTheErrorScreen_data()
{
    // Two ways to stall: the server sends no bytes at all, or it sends headers announcing 100
    // bytes and then only 3.
    QTest::addColumn<QByteArray>("sent"); // what the server sends before it goes quiet
    QTest::newRow("nothing at all") << QByteArray();
    QTest::newRow("headers, then a body that never ends")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
}

// A probe that never ends gives the internet error screen (with its retry)
// once its time limit has passed.
void TestInternetCheck::stalledProbeEndsInTheErrorScreen()
{
    QFETCH(QByteArray, sent);
    LocalHttpServer server;
    QVERIFY(server.listen());
    Probe p;
    p.check.setProbeUrl(server.origin() + QLatin1Char('/'));
    // A 300 ms limit keeps the test short; the 10 s wait below leaves ample margin for it to fire.
    p.check.setTimeLimit(300);

    p.check.testInternet();
    QTRY_COMPARE(server.count(), 1);
    // The bytes are written straight to the socket, bypassing respond, so the reply is never
    // completed.
    if (!sent.isEmpty())
        server.request(0).socket->write(sent);
    QTRY_COMPARE_WITH_TIMEOUT(p.outcomes(), 1, 10000);
    QCOMPARE(p.window.summary(), QStringList{"internetError"});
    QCOMPARE(p.passed.count(), 0);
    QTRY_VERIFY(server.closedByClient(0));

    // The retry works as ever.
    p.check.testInternet();
    QTRY_COMPARE(server.count(), 2);
    server.respond(1, "ok", 200, "text/plain");
    QTRY_COMPARE(p.passed.count(), 1);
}

QTEST_GUILESS_MAIN(TestInternetCheck)
#include "tst_internetcheck.moc"
