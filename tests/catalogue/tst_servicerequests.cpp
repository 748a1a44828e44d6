// Every request of the story service, as the client's named requests put it
// on the wire, against the same request assembled step by step the way each
// caller used to: method, target, every header in order and the body must be
// the same bytes.
#include "catalogue/ServiceClient.h"
#include "tests/support/LocalHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

namespace {

// The audio list body as the callers built it by hand.
QByteArray handBuiltBody(const QList<int> &ids, const QString &code)
{
    QByteArray body;
    for (int id : ids)
        body += QByteArrayLiteral("&ids[]=") + QByteArray::number(id);
    if (!code.isEmpty())
        body += QByteArrayLiteral("&joker=") + ServiceClient::formEncoded(code);
    return body;
}

QByteArray wire(const LocalHttpServer::Request &r)
{
    QByteArray out = r.method.toUtf8() + ' ' + r.target.toUtf8() + '\n';
    for (const auto &header : r.headers)
        out += header.first + ": " + header.second + '\n';
    return out + '\n' + r.body;
}

} // namespace

class TestServiceRequests : public QObject
{
    Q_OBJECT
private slots:
    void sameOnTheWire_data()
    {
        QTest::addColumn<QString>("kind"); // "characters", "joker" or "audio"
        QTest::addColumn<QString>("language");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("catalogue el") << "characters"
                                      << "el" << QList<int>{} << ""
                                      << "/api/v1/characters?language_code=el" << QByteArray();
        QTest::newRow("catalogue, no language")
            << "characters" << QString() << QList<int>{} << ""
            << "/api/v1/characters?language_code=" << QByteArray();
        QTest::newRow("custom character en")
            << "joker"
            << "en" << QList<int>{} << ""
            << "/api/v1/characters?language_code=en&joker=1" << QByteArray();
        QTest::newRow("audio, characters and a code")
            << "audio"
            << "el" << QList<int>{4, 9, 12} << "A&B C"
            << "/api/v1/da/audio?language_code=el"
            << QByteArray("&ids[]=4&ids[]=9&ids[]=12&joker=A%26B+C");
        QTest::newRow("audio, one character")
            << "audio"
            << "en" << QList<int>{7} << ""
            << "/api/v1/da/audio?language_code=en" << QByteArray("&ids[]=7");
        QTest::newRow("audio, non-ASCII code only")
            << "audio"
            << "el" << QList<int>{} << QString::fromUtf8("Κ1")
            << "/api/v1/da/audio?language_code=el" << QByteArray("&joker=%CE%9A1");
        QTest::newRow("audio, nothing") << "audio"
                                        << "el" << QList<int>{} << ""
                                        << "/api/v1/da/audio?language_code=el" << QByteArray();
    }

    void sameOnTheWire()
    {
        QFETCH(QString, kind);
        QFETCH(QString, language);
        QFETCH(QList<int>, ids);
        QFETCH(QString, code);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);

        LocalHttpServer server;
        QVERIFY(server.listen());
        ServiceClient client;
        client.setBaseUrl(server.origin() + QStringLiteral("/api/v1"));

        // As the callers assembled it.
        if (kind == QLatin1String("audio")) {
            client.buildRequest(QStringLiteral("/da/audio?language_code=") + language);
            client.send("POST", handBuiltBody(ids, code));
        } else {
            client.buildRequest(
                QStringLiteral("/characters?language_code=") + language +
                (kind == QLatin1String("joker") ? QStringLiteral("&joker=1") : QString()));
            client.send("GET");
        }
        QTRY_COMPARE(server.count(), 1);

        // Through the named request.
        QNetworkReply *reply = kind == QLatin1String("audio")
            ? client.requestAudioList(ids, code, language)
            : client.requestCharacters(language, kind == QLatin1String("joker"));
        QTRY_COMPARE(server.count(), 2);
        QCOMPARE(ServiceClient::languageOf(reply), language);

        QCOMPARE(wire(server.request(1)), wire(server.request(0)));
        QCOMPARE(server.request(1).target, target);
        QCOMPARE(server.request(1).body, body);
        QCOMPARE(server.request(1).method,
                 kind == QLatin1String("audio") ? QStringLiteral("POST") : QStringLiteral("GET"));
    }
};

QTEST_GUILESS_MAIN(TestServiceRequests)
#include "tst_servicerequests.moc"
