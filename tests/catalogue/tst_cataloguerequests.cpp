// The catalogue requests as they go out on the wire, and the handling of their
// replies in whatever order they come back, against a local plain HTTP server
// that answers only when told to.
#include "BridgeRecorder.h"
#include "Character.h"
#include "LocalHttpServer.h"
#include "UserActions.h"
#include "UserSettings.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QtTest>

namespace {

const QByteArray catalogueBody =
    R"({"code":200,"result":true,"data":[{"id":1,"characterId":11,"title":"Fox"},)"
    R"({"id":2,"characterId":12,"title":"Owl"}]})";
const QByteArray jokerBody =
    R"({"code":200,"result":true,"data":[{"characterId":77,"title":"Mole","characterImage":"m.png"}]})";

QStringList titles(Character &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i, 0), Character::TitleRole).toString();
    return out;
}

int liveManagers(const QObject &owner)
{
    return owner.findChildren<QNetworkAccessManager *>().size();
}

struct Fixture
{
    UserSettings store;
    Character model;
    UserActions actions;
    BridgeRecorder window;

    explicit Fixture(const QString &baseUrl)
    {
        actions.setBaseUrl(baseUrl);
        actions.setCharacterModel(&model);
        store.connectController(&actions);
        window.attach(&actions);
        model.addItem(CharacterItem(9, 9, 9, false, 0, QStringLiteral("kept"), {}, {}, {}));
    }
    int hideLoaderCount() const { return window.callsNamed(QStringLiteral("hideLoader")).size(); }
};

} // namespace

class TestCatalogueRequests : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void repliesInEitherOrder_data();
    void repliesInEitherOrder();
    void judgedByBodyAlone_data();
    void judgedByBodyAlone();
    void transportFailure();
};

void TestCatalogueRequests::requests_data()
{
    QTest::addColumn<QVariant>("language");
    QTest::addColumn<QString>("catalogueTarget");
    QTest::addColumn<QString>("jokerTarget");

    QTest::newRow("el") << QVariant(QStringLiteral("el"))
                        << "/api/v1/characters?language_code=el"
                        << "/api/v1/characters?language_code=el&joker=1";
    QTest::newRow("en") << QVariant(QStringLiteral("en"))
                        << "/api/v1/characters?language_code=en"
                        << "/api/v1/characters?language_code=en&joker=1";
    QTest::newRow("never set") << QVariant() << "/api/v1/characters?language_code="
                               << "/api/v1/characters?language_code=&joker=1";
}

void TestCatalogueRequests::requests()
{
    QFETCH(QVariant, language);
    QFETCH(QString, catalogueTarget);
    QFETCH(QString, jokerTarget);

    LocalHttpServer server;
    QVERIFY(server.listen());
    Fixture f(server.origin() + QStringLiteral("/api/v1"));
    if (language.isValid())
        f.store.saveUserSetting(QStringLiteral("language"), language);

    // The box search runs while both requests are under way, after both
    // loaders were shown.
    QStringList windowAtBoxSearch;
    int boxSearches = 0;
    QObject::connect(&f.actions, &UserActions::findDevice, [&] {
        ++boxSearches;
        windowAtBoxSearch = f.window.summary();
    });

    f.actions.afterInternetChecks();
    QCOMPARE(boxSearches, 1);
    QCOMPARE(windowAtBoxSearch, (QStringList{"showLoader", "showLoader"}));
    QCOMPARE(liveManagers(f.actions), 2);

    QTRY_COMPARE(server.count(), 2);
    QStringList targets{server.request(0).target, server.request(1).target};
    targets.sort();
    QCOMPARE(targets, (QStringList{catalogueTarget, jokerTarget}));

    for (int i = 0; i < 2; ++i) {
        const LocalHttpServer::Request &r = server.request(i);
        QCOMPARE(r.method, QStringLiteral("GET"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(!r.hasHeader("Authorization"));
        QVERIFY(r.body.isEmpty());
        server.respond(i, "{}");
    }
    QTRY_COMPARE(f.hideLoaderCount(), 2);
}

void TestCatalogueRequests::repliesInEitherOrder_data()
{
    QTest::addColumn<bool>("jokerFirst");
    QTest::newRow("catalogue first") << false;
    QTest::newRow("custom character first") << true;
}

void TestCatalogueRequests::repliesInEitherOrder()
{
    QFETCH(bool, jokerFirst);

    LocalHttpServer server;
    QVERIFY(server.listen());
    Fixture f(server.origin() + QStringLiteral("/api/v1"));
    f.store.saveUserSetting(QStringLiteral("language"), QStringLiteral("en"));

    f.actions.afterInternetChecks();
    QTRY_COMPARE(server.count(), 2);
    const int joker = server.find(QStringLiteral("&joker=1"));
    const int catalogue = 1 - joker;
    QVERIFY(joker >= 0);

    // Each reply is handled by its own callback, and only its own manager is
    // released: the other request stays alive until its reply is handled.
    server.respond(jokerFirst ? joker : catalogue, jokerFirst ? jokerBody : catalogueBody);
    QTRY_COMPARE(f.hideLoaderCount(), 1);
    QTRY_COMPARE(liveManagers(f.actions), 1);
    if (jokerFirst) {
        QCOMPARE(titles(f.model), QStringList{"kept"});
        QCOMPARE(f.window.callsNamed(QStringLiteral("joker_title")).size(), 1);
    } else {
        QCOMPARE(titles(f.model), (QStringList{"Fox", "Owl"}));
        QVERIFY(f.window.callsNamed(QStringLiteral("joker_title")).isEmpty());
    }

    server.respond(jokerFirst ? catalogue : joker, jokerFirst ? catalogueBody : jokerBody);
    QTRY_COMPARE(f.hideLoaderCount(), 2);
    QTRY_COMPARE(liveManagers(f.actions), 0);
    QCOMPARE(titles(f.model), (QStringList{"Fox", "Owl"}));
    QCOMPARE(f.window.callsNamed(QStringLiteral("joker_id")).value(0).args.value(0), QVariant(77));
    QCOMPARE(f.window.callsNamed(QStringLiteral("joker_title")).value(0).args.value(0),
             QVariant(QStringLiteral("Mole")));
    QCOMPARE(f.window.callsNamed(QStringLiteral("joker_image")).value(0).args.value(0),
             QVariant(QStringLiteral("m.png")));
    QCOMPARE(f.window.callsNamed(QStringLiteral("joker_loaded")).value(0).args.value(0),
             QVariant(true));
}

void TestCatalogueRequests::judgedByBodyAlone_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expectedTitles");

    QTest::newRow("accepted envelope with status 500")
        << 500 << QByteArray("application/json") << catalogueBody << QStringList{"Fox", "Owl"};
    QTest::newRow("accepted envelope sent as text/html")
        << 200 << QByteArray("text/html") << catalogueBody << QStringList{"Fox", "Owl"};
    QTest::newRow("status 200 with an html page")
        << 200 << QByteArray("text/html") << QByteArray("<html>ok</html>") << QStringList{"kept"};
    QTest::newRow("status 404 with refusal")
        << 404 << QByteArray("application/json")
        << QByteArray(R"({"code":404,"result":false,"data":[]})") << QStringList{"kept"};
}

void TestCatalogueRequests::judgedByBodyAlone()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expectedTitles);

    LocalHttpServer server;
    QVERIFY(server.listen());
    Fixture f(server.origin() + QStringLiteral("/api/v1"));
    f.actions.loadCharacters();
    QTRY_COMPARE(server.count(), 1);
    server.respond(0, body, status, contentType);
    QTRY_COMPARE(f.hideLoaderCount(), 1);
    QCOMPARE(titles(f.model), expectedTitles);
    QTRY_COMPARE(liveManagers(f.actions), 0);
}

void TestCatalogueRequests::transportFailure()
{
    // A port nobody listens on: the connection is refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();

    Fixture f(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port));
    f.actions.afterInternetChecks();
    QTRY_COMPARE(f.hideLoaderCount(), 2);
    QCOMPARE(f.window.summary(),
             (QStringList{"showLoader", "showLoader", "hideLoader", "hideLoader"}));
    QCOMPARE(titles(f.model), QStringList{"kept"});
    QTRY_COMPARE(liveManagers(f.actions), 0);
}

QTEST_GUILESS_MAIN(TestCatalogueRequests)
#include "tst_cataloguerequests.moc"
