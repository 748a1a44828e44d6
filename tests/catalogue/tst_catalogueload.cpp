// Loading the catalogue and the custom character from the HTTPS stand-in.
#include "app/TlsSetup.h"
#include "app/Translator.h"
#include "tests/support/CatalogueRig.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestModels.h"
#include "tests/support/TestNetwork.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

// The grid rows a catalogue should give: its records, custom ones left out,
// in array order, none selected.
QStringList expectedRows(const QJsonArray &records)
{
    QStringList rows;
    for (const QJsonValue &v : records) {
        const QJsonObject r = v.toObject();
        // Records flagged "joker" are the custom characters; they never become grid rows.
        if (r.value("joker").toBool())
            continue;
        // Each row is one string of ten fields joined by '|', so whole rows compare as a list. The
        // two literal "false" fields are what a freshly loaded row carries.
        rows << QStringList{QString::number(r.value("id").toInt()),
                            QString::number(r.value("characterId").toInt()),
                            QString::number(r.value("characterUniqueId").toInt()),
                            QStringLiteral("false"),
                            QString::number(r.value("order").toInt()),
                            r.value("title").toString(),
                            r.value("description").toString(),
                            r.value("characterImage").toString(),
                            r.value("gridImage").toString(),
                            QStringLiteral("false")}
                    .join(QLatin1Char('|'));
    }
    // An empty array, or one holding only custom records, gives no rows.
    return rows;
}

} // namespace

class TestCatalogueLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void catalogue_data();
    void catalogue();
    void refusedReplyChangesNothing_data();
    void refusedReplyChangesNothing();
    void languageSwitch();

private:
    void expectCustomCharacter(const CatalogueRig &loader, const QString &language);

    StandIn m_standIn;
    QJsonObject m_manifest;
};

void TestCatalogueLoad::initTestCase()
{
    TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem());
    QVERIFY2(m_standIn.start(), qPrintable(m_standIn.errorString()));
    // The manifest is fetched once and holds the expected records for both languages used by every
    // test.
    m_manifest = m_standIn.manifest();
    QVERIFY(!m_manifest.isEmpty());
}

void TestCatalogueLoad::init()
{
    // Faults and the request log are cleared before each test, so a fault left by one row cannot
    // affect the next, and the request checks see only this test's traffic.
    QVERIFY(m_standIn.setFaults({}));
    QVERIFY(m_standIn.clearRequestLog());
}

void TestCatalogueLoad::expectCustomCharacter(const CatalogueRig &loader, const QString &language)
{
    // The expected custom character is the last record in the language's "joker" array, so when
    // several are served the last one must win.
    const QJsonArray jokers = m_manifest.value("joker").toObject().value(language).toArray();
    QVERIFY(!jokers.isEmpty());
    const QJsonObject last = jokers.last().toObject();
    // lastProperty gives the value most recently set, so an earlier record that was overwritten
    // does not count.
    QCOMPARE(loader.lastProperty("joker_id"), QVariant(last.value("characterId").toInt()));
    QCOMPARE(loader.lastProperty("joker_title"), QVariant(last.value("title").toString()));
    QCOMPARE(loader.lastProperty("joker_image"), QVariant(last.value("characterImage").toString()));
    QCOMPARE(loader.lastProperty("joker_loaded"), QVariant(true));
}

void TestCatalogueLoad::catalogue_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("el") << "el";
    QTest::newRow("en") << "en";
}

void TestCatalogueLoad::catalogue()
{
    QFETCH(QString, language);

    CatalogueRig loader(m_standIn.baseUrl());
    loader.store.saveUserSetting(QStringLiteral("language"), language);
    // afterInternetChecks starts the box search without waiting for the network, so the count can
    // be checked right after the call.
    QSignalSpy boxSearch(&loader.actions, &UserActions::findDevice);
    loader.actions.afterInternetChecks();
    QCOMPARE(boxSearch.count(), 1);

    // Two hides mean both replies were handled: one for the catalogue and one for the custom
    // character.
    QTRY_COMPARE(loader.hideLoaderCount(), 2);
    const QJsonArray records = m_manifest.value("characters").toObject().value(language).toArray();
    // At least two records are needed for the order comparison between rows 0 and 1 below.
    QVERIFY(records.size() > 1);
    QCOMPARE(TestModels::modelRows(loader.model), expectedRows(records));
    expectCustomCharacter(loader, language);

    // The demo catalogue's "order" runs against the array; the grid keeps the
    // array's order.
    QVERIFY(loader.model.data(loader.model.index(0, 0), Character::OrderRole).toInt() >
            loader.model.data(loader.model.index(1, 0), Character::OrderRole).toInt());

    // Both requests as they reached the service.
    QStringList queries;
    // Only the two requests of this test are logged, because init() cleared the log.
    const QJsonArray requests = m_standIn.requests();
    for (const QJsonValue &v : requests) {
        const QJsonObject r = v.toObject();
        QCOMPARE(r.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(r.value("path").toString(), QStringLiteral("/api/v1/characters"));
        const QJsonObject headers = r.value("headers").toObject();
        QCOMPARE(headers.value("content-type").toString(),
                 QStringLiteral("application/x-www-form-urlencoded"));
        QVERIFY(!headers.contains("authorization"));
        queries << r.value("query").toString();
    }
    // The two requests can reach the service in either order. After sorting, "language_code=el"
    // comes before "language_code=el&joker=1".
    queries.sort();
    QCOMPARE(queries,
             (QStringList{"language_code=" + language, "language_code=" + language + "&joker=1"}));

    // Each request's network manager must be released once its reply is handled; none may outlive
    // the load.
    QTRY_COMPARE(TestNetwork::liveManagers(loader.actions), 0);
}

void TestCatalogueLoad::refusedReplyChangesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("language");

    QTest::newRow("http 500") << "http500"
                              << "el";
    QTest::newRow("html error page") << "html"
                                     << "el";
    QTest::newRow("result false") << "result-false"
                                  << "el";
    QTest::newRow("unsupported language") << ""
                                          << "xx";
}

void TestCatalogueLoad::refusedReplyChangesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, language);

    CatalogueRig loader(m_standIn.baseUrl());
    // A first, successful load in English fills the grid and the custom character that the second
    // round must leave alone.
    loader.store.saveUserSetting(QStringLiteral("language"), QStringLiteral("en"));
    loader.actions.afterInternetChecks();
    QTRY_COMPARE(loader.hideLoaderCount(), 2);
    QVERIFY(loader.model.rowCount() > 0);
    // Selecting the first row gives a selection that the refused reply must not clear.
    loader.model.filterItem(loader.model.itemAt(0).id);
    const QStringList before = TestModels::modelRows(loader.model);
    const QList<int> selection = loader.model.filteredItemsIds();
    QCOMPARE(selection.size(), 1);

    // An empty fault means the service answers normally, and the "xx" row is refused only because
    // of its language.
    if (!fault.isEmpty())
        QVERIFY(m_standIn.setFaults({fault}));
    // Clearing the recorder leaves only the second round's calls in summary().
    loader.window.clear();
    loader.store.saveUserSetting(QStringLiteral("language"), language);
    loader.actions.afterInternetChecks();
    // Both loaders are hidden even when the reply is refused.
    QTRY_COMPARE(loader.hideLoaderCount(), 2);

    // Grid, selection and custom character stay; only the loader is hidden.
    QCOMPARE(TestModels::modelRows(loader.model), before);
    QCOMPARE(loader.model.filteredItemsIds(), selection);
    // Exactly one show and one hide per request, and no other window calls such as an error or a
    // custom character update.
    QCOMPARE(loader.window.summary(),
             (QStringList{"showLoader", "showLoader", "hideLoader", "hideLoader"}));
    QTRY_COMPARE(TestNetwork::liveManagers(loader.actions), 0);
}

void TestCatalogueLoad::languageSwitch()
{
    CatalogueRig loader(m_standIn.baseUrl());
    Translator translator;
    // The store drives the translator, and translate() emits afterInternetChecks, which starts a
    // catalogue load in the new language.
    loader.store.connectController(&translator);
    QObject::connect(&translator, SIGNAL(afterInternetChecks()), &loader.actions,
                     SLOT(afterInternetChecks()));

    translator.translate(QStringLiteral("el"));
    QTRY_COMPARE(loader.hideLoaderCount(), 2);
    const QJsonObject characters = m_manifest.value("characters").toObject();
    QCOMPARE(TestModels::modelRows(loader.model), expectedRows(characters.value("el").toArray()));
    expectCustomCharacter(loader, QStringLiteral("el"));

    // Everything is selected so the test can see when, and only when, the selection is dropped.
    loader.model.filterAllElements();
    const QList<int> selected = loader.model.filteredItemsIds();
    QVERIFY(!selected.isEmpty());

    translator.translate(QStringLiteral("en"));
    // The selection holds until the new catalogue arrives.
    QCOMPARE(loader.model.filteredItemsIds(), selected);
    // The count reaches four across both languages: two hides for Greek and two for English.
    QTRY_COMPARE(loader.hideLoaderCount(), 4);
    QCOMPARE(TestModels::modelRows(loader.model), expectedRows(characters.value("en").toArray()));
    // The new catalogue replaces the grid and clears the selection.
    QVERIFY(loader.model.filteredItemsIds().isEmpty());
    expectCustomCharacter(loader, QStringLiteral("en"));

    QStringList queries;
    for (const QJsonValue &v : m_standIn.requests())
        queries << v.toObject().value("query").toString();
    // The log keeps the order requests arrived in: both Greek ones first, then both English ones,
    // each pair in either order.
    QCOMPARE(queries.size(), 4);
    QCOMPARE(queries.mid(0, 2).filter("language_code=el").size(), 2);
    QCOMPARE(queries.mid(2, 2).filter("language_code=en").size(), 2);
}

QTEST_GUILESS_MAIN(TestCatalogueLoad)
#include "tst_catalogueload.moc"
