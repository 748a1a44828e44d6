// The catalogue requests as they go out on the wire, and the handling of their
// replies in whatever order they come back, against a local plain HTTP server
// that answers only when told to.
#include "tests/support/CatalogueRig.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestNetwork.h"

#include <QtTest>

namespace {

// A catalogue with two records, Fox and Owl, that replaces the fixture's "kept" row when it is
// accepted.
const QByteArray catalogueBody =
    R"({"code":200,"result":true,"data":[{"id":1,"characterId":11,"title":"Fox"},)"
    R"({"id":2,"characterId":12,"title":"Owl"}]})";
// A single custom character whose id 77, title and image the window must receive.
const QByteArray jokerBody =
    R"({"code":200,"result":true,"data":[{"characterId":77,"title":"Mole","characterImage":"https://s.test/m.png"}]})";

// The grid's titles in row order, used to tell whether a reply replaced the fixture row.
QStringList titles(Character &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i, 0), Character::TitleRole).toString();
    return out;
}

// The rig with one character already in the grid, to show which replies
// replace it and which leave it.
struct Fixture : CatalogueRig
{
    explicit Fixture(const QString &baseUrl) : CatalogueRig(baseUrl)
    {
        // The pre-loaded row is titled "kept" so a test can show that a refused or failed reply
        // left the grid as it was.
        model.addItem(CharacterItem(9, 9, 9, false, 0, QStringLiteral("kept"), {}, {}, {}));
    }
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
    void oversizedRepliesAreCut_data();
    void oversizedRepliesAreCut();
    void repliesInALanguageNoLongerSelectedAreDropped_data();
    void repliesInALanguageNoLongerSelectedAreDropped();
};

void TestCatalogueRequests::requests_data()
{
    QTest::addColumn<QVariant>("language");
    QTest::addColumn<QString>("catalogueTarget");
    QTest::addColumn<QString>("jokerTarget");

    QTest::newRow("el") << QVariant(QStringLiteral("el")) << "/api/v1/characters?language_code=el"
                        << "/api/v1/characters?language_code=el&joker=1";
    QTest::newRow("en") << QVariant(QStringLiteral("en")) << "/api/v1/characters?language_code=en"
                        << "/api/v1/characters?language_code=en&joker=1";
    // With no language ever saved, the query still carries language_code, with an empty value.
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
    // An invalid QVariant marks the "never set" row: nothing is saved, so the store has no
    // language at all.
    if (language.isValid())
        f.store.saveUserSetting(QStringLiteral("language"), language);

    // The box search runs while both requests are under way, after both
    // loaders were shown.
    QStringList windowAtBoxSearch;
    int boxSearches = 0;
    // The summary is taken at the moment of the box search, which shows both loaders were shown
    // before it started.
    QObject::connect(&f.actions, &UserActions::findDevice, [&] {
        ++boxSearches;
        windowAtBoxSearch = f.window.summary();
    });

    f.actions.afterInternetChecks();
    // The box search runs inside afterInternetChecks, before any reply arrives.
    QCOMPARE(boxSearches, 1);
    QCOMPARE(windowAtBoxSearch, (QStringList{"showLoader", "showLoader"}));
    // One live network manager per outstanding request.
    QCOMPARE(TestNetwork::liveManagers(f.actions), 2);

    QTRY_COMPARE(server.count(), 2);
    // The server may accept the two connections in either order, so the targets are sorted before
    // comparing. "language_code=el" sorts before its "&joker=1" form.
    QStringList targets{server.request(0).target, server.request(1).target};
    targets.sort();
    QCOMPARE(targets, (QStringList{catalogueTarget, jokerTarget}));

    for (int i = 0; i < 2; ++i) {
        const LocalHttpServer::Request &r = server.request(i);
        QCOMPARE(r.method, QStringLiteral("GET"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(!r.hasHeader("Authorization"));
        QVERIFY(r.body.isEmpty());
        // An empty JSON object is enough to finish each request; this test checks only the
        // outgoing side and that both loaders are hidden.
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
    // Both requests go to the same path, so the custom character request is told apart by its
    // "&joker=1" query.
    const int joker = server.find(QStringLiteral("&joker=1"));
    // There are only the two requests, at indexes 0 and 1, so the catalogue is whichever index the
    // custom character request is not.
    const int catalogue = 1 - joker;
    QVERIFY(joker >= 0);

    // Each reply is handled by its own callback, and only its own manager is
    // released: the other request stays alive until its reply is handled.
    server.respond(jokerFirst ? joker : catalogue, jokerFirst ? jokerBody : catalogueBody);
    // The first reply hides one loader and frees its own manager; the other request stays open
    // with its manager still alive.
    QTRY_COMPARE(f.hideLoaderCount(), 1);
    QTRY_COMPARE(TestNetwork::liveManagers(f.actions), 1);
    if (jokerFirst) {
        // A custom character reply sets the custom character but never touches the grid.
        QCOMPARE(titles(f.model), QStringList{"kept"});
        QCOMPARE(f.window.callsNamed(QStringLiteral("joker_title")).size(), 1);
    } else {
        // The catalogue reply replaces "kept" before the custom character request has finished.
        QCOMPARE(titles(f.model), (QStringList{"Fox", "Owl"}));
        QVERIFY(f.window.callsNamed(QStringLiteral("joker_title")).isEmpty());
    }

    server.respond(jokerFirst ? catalogue : joker, jokerFirst ? catalogueBody : jokerBody);
    QTRY_COMPARE(f.hideLoaderCount(), 2);
    QTRY_COMPARE(TestNetwork::liveManagers(f.actions), 0);
    QCOMPARE(titles(f.model), (QStringList{"Fox", "Owl"}));
    // value(0) gives an empty call if none was recorded, so a missing call fails the comparison
    // instead of crashing the test.
    QCOMPARE(f.window.callsNamed(QStringLiteral("joker_id")).value(0).args.value(0), QVariant(77));
    QCOMPARE(f.window.callsNamed(QStringLiteral("joker_title")).value(0).args.value(0),
             QVariant(QStringLiteral("Mole")));
    QCOMPARE(f.window.callsNamed(QStringLiteral("joker_image")).value(0).args.value(0),
             QVariant(QStringLiteral("https://s.test/m.png")));
    QCOMPARE(f.window.callsNamed(QStringLiteral("joker_loaded")).value(0).args.value(0),
             QVariant(true));
}

void TestCatalogueRequests::judgedByBodyAlone_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expectedTitles");

    // The first two rows show that the status code and content type are ignored: an accepted
    // envelope fills the grid even with status 500 or text/html.
    QTest::newRow("accepted envelope with status 500")
        << 500 << QByteArray("application/json") << catalogueBody << QStringList{"Fox", "Owl"};
    QTest::newRow("accepted envelope sent as text/html")
        << 200 << QByteArray("text/html") << catalogueBody << QStringList{"Fox", "Owl"};
    // The last two rows show that status 200 is not enough on its own: an HTML page or a refusal
    // with "result": false leaves "kept".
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
    // loadCharacters sends only the catalogue request, so one request reaches the server and only
    // one loader is hidden.
    f.actions.loadCharacters();
    QTRY_COMPARE(server.count(), 1);
    server.respond(0, body, status, contentType);
    QTRY_COMPARE(f.hideLoaderCount(), 1);
    QCOMPARE(titles(f.model), expectedTitles);
    QTRY_COMPARE(TestNetwork::liveManagers(f.actions), 0);
}

void TestCatalogueRequests::transportFailure()
{
    // A port nobody listens on: the connection is refused.
    const int port = TestNetwork::unusedPort();
    QVERIFY(port > 0);

    Fixture f(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port));
    f.actions.afterInternetChecks();
    QTRY_COMPARE(f.hideLoaderCount(), 2);
    // A failed connection still hides each loader once.
    QCOMPARE(f.window.summary(),
             (QStringList{"showLoader", "showLoader", "hideLoader", "hideLoader"}));
    // The failed load leaves "kept" in the grid.
    QCOMPARE(titles(f.model), QStringList{"kept"});
    QTRY_COMPARE(TestNetwork::liveManagers(f.actions), 0);
}

void TestCatalogueRequests::oversizedRepliesAreCut_data()
{
    QTest::addColumn<QByteArray>("head"); // status line and headers, or empty: endless body
    QTest::addColumn<QStringList>("expectedTitles");
    QTest::addColumn<bool>("error");

    // More than the cap is announced: dropped before any of it is read.
    QTest::newRow("announces 9 MiB")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9437184\r\n\r\n") << QStringList{"kept"}
        << true;
    // No length and no end: cut once the cap is passed.
    QTest::newRow("endless body") << QByteArray() << QStringList{"kept"} << true;
    // Only the announced bytes belong to the reply; what follows is never read.
    QTest::newRow("longer than its Content-Length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: " +
                      QByteArray::number(catalogueBody.size()) + "\r\n\r\n")
        << QStringList{"Fox", "Owl"} << false;
}

void TestCatalogueRequests::oversizedRepliesAreCut()
{
    QFETCH(QByteArray, head);
    QFETCH(QStringList, expectedTitles);
    QFETCH(bool, error);

    LocalHttpServer server;
    QVERIFY(server.listen());
    Fixture f(server.origin() + QStringLiteral("/api/v1"));
    f.actions.loadCharacters();
    QTRY_COMPARE(server.count(), 1);
    // The filler is a JSON array of spaces exactly 64 KiB long (1 + 65534 + 1 bytes), so any
    // amount of it read on its own still parses.
    const QByteArray filler = "[" + QByteArray(64 * 1024 - 2, ' ') + "]";
    // An empty head selects the endless stream: filler is sent with no length and no end.
    if (head.isEmpty())
        server.respondEndless(0, filler);
    else
        server.respondRaw(0, head + catalogueBody + filler.repeated(4));
    // The longer timeout leaves room for the endless row, which must stream past the cap before
    // the client cuts it.
    QTRY_COMPARE_WITH_TIMEOUT(f.hideLoaderCount(), 1, 20000);
    QCOMPARE(titles(f.model), expectedTitles);
    const QList<BridgeRecorder::Call> errors = f.window.callsNamed(QStringLiteral("error"));
    QCOMPARE(errors.size(), error ? 1 : 0);
    if (error)
        QCOMPARE(errors.at(0).args.value(1).toString(),
                 QStringLiteral(
                     "The story service sent more data than expected. Please try again later."));
    // The client hung up: the server is not kept sending.
    QTRY_VERIFY(server.closedByClient(0));
    // The 64 MiB bound shows that the client stopped reading long before the server ran for the
    // whole test.
    QVERIFY(server.sentSoFar() < 64 * 1024 * 1024);
    QTRY_COMPARE(TestNetwork::liveManagers(f.actions), 0);
}

void TestCatalogueRequests::repliesInALanguageNoLongerSelectedAreDropped_data()
{
    QTest::addColumn<bool>("olderLast");
    QTest::newRow("older reply arrives last") << true;
    QTest::newRow("older reply arrives first") << false;
}

void TestCatalogueRequests::repliesInALanguageNoLongerSelectedAreDropped()
{
    QFETCH(bool, olderLast);

    LocalHttpServer server;
    QVERIFY(server.listen());
    Fixture f(server.origin() + QStringLiteral("/api/v1"));
    // A quick switch: English asked for, then Greek.
    f.store.saveUserSetting(QStringLiteral("language"), QStringLiteral("en"));
    f.actions.afterInternetChecks();
    f.store.saveUserSetting(QStringLiteral("language"), QStringLiteral("el"));
    f.actions.afterInternetChecks();
    QTRY_COMPARE(server.count(), 4);

    const QByteArray english =
        R"({"code":200,"result":true,"data":[{"id":1,"title":"Fox","characterImage":"https://s.test/en.png"}]})";
    const QByteArray greek =
        R"({"code":200,"result":true,"data":[{"id":1,"title":"Αλεπού","characterImage":"https://s.test/el.png"}]})";
    // Each language's custom character request is found by "&joker" after its language code.
    const int en = server.find("language_code=en&joker");
    const int el = server.find("language_code=el&joker");
    QVERIFY(en >= 0 && el >= 0);
    // The grid request is the other one of its language.
    auto gridOf = [&](const QString &lang, int joker) {
        for (int i = 0; i < server.count(); ++i)
            if (i != joker && server.request(i).target.contains("language_code=" + lang))
                return i;
        return -1;
    };
    const QList<QPair<int, QByteArray>> older{{gridOf("en", en), english}, {en, english}};
    const QList<QPair<int, QByteArray>> newer{{gridOf("el", el), greek}, {el, greek}};
    // Each language answers both of its requests together; olderLast decides whether English
    // answers before Greek or after it.
    for (const auto &batch : olderLast ? QList<QList<QPair<int, QByteArray>>>{newer, older}
                                       : QList<QList<QPair<int, QByteArray>>>{older, newer})
        for (const auto &answer : batch)
            server.respond(answer.first, answer.second);
    // All four loaders are hidden, including those of the dropped English replies.
    QTRY_COMPARE(f.hideLoaderCount(), 4);

    // Only the Greek catalogue reaches the grid, whichever language answered last.
    QCOMPARE(titles(f.model), QStringList{QStringLiteral("Αλεπού")});
    const QList<BridgeRecorder::Call> titlesSet =
        f.window.callsNamed(QStringLiteral("joker_title"));
    // The English custom character reply is dropped too: a single joker_title call, carrying the
    // Greek title.
    QCOMPARE(titlesSet.size(), 1);
    QCOMPARE(titlesSet.at(0).args.value(0).toString(), QStringLiteral("Αλεπού"));
}

QTEST_GUILESS_MAIN(TestCatalogueRequests)
#include "tst_cataloguerequests.moc"
