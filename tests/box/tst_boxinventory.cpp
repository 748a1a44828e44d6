// What is on the box, as the tiles show it: the story service's one list of
// every character's files against a real labelled volume holding all, some
// or none of them, or files of the right name with the wrong bytes.

#include "catalogue/ServiceClient.h"
#include "tests/box/InventoryRig.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestBox.h"
#include "tests/support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

class TestBoxInventory : public QObject
{
    Q_OBJECT

    StandIn m_service;
    TestBox m_box;
    QList<int> m_ids; // the first four characters of the catalogue
    std::unique_ptr<InventoryRig> m_rig;

private slots:
    void initTestCase()
    {
        const QString failed = InventoryRig::prepare(m_service, m_box, 4, &m_ids);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        m_rig = std::make_unique<InventoryRig>(m_service, m_box.rootPath(), m_ids);
    }

    void init()
    {
        QVERIFY(m_service.setFaults({}));
        QVERIFY(m_service.clearRequestLog());
        QVERIFY(TestFiles::empty(m_box.rootPath()));
        m_rig->window.clear();
    }

    void states_data()
    {
        // What the box holds of each of the four characters, and the badge
        // each tile should then show.
        QTest::addColumn<QStringList>("plans");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("all, some, none") << QStringList{"all", "first", "none", "all"}
                                         << QStringList{"all", "some", "none", "all"};
        QTest::newRow("right names, wrong bytes are not there")
            << QStringList{"spoilt", "one spoilt", "all", "none"}
            << QStringList{"none", "some", "all", "none"};
        QTest::newRow("empty box") << QStringList{"none", "none", "none", "none"}
                                   << QStringList{"none", "none", "none", "none"};
    }

    void states()
    {
        QFETCH(QStringList, plans);
        QFETCH(QStringList, expected);
        for (int i = 0; i < m_ids.size(); ++i)
            QVERIFY(m_rig->put(m_ids.at(i), plans.at(i)));

        bool succeeded = false;
        QVERIFY(m_rig->check(&succeeded));
        QVERIFY(succeeded);
        QCOMPARE(m_rig->states(), expected);

        // One request for all four characters, without a custom code.
        const QJsonArray requests = m_service.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).toObject().value("body").toString(),
                 QStringLiteral("&ids[]=%1&ids[]=%2&ids[]=%3&ids[]=%4")
                     .arg(m_ids.at(0))
                     .arg(m_ids.at(1))
                     .arg(m_ids.at(2))
                     .arg(m_ids.at(3)));
        // The free space as the box search found it.
        QCOMPARE(m_rig->lastProperty("boxFreeSpace").toDouble(),
                 m_rig->store.getUserSetting("available_space").toDouble());
    }

    void failuresLeaveNoBadges_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("service error") << QStringList{"http500"};
        QTest::newRow("not JSON") << QStringList{"html"};
        QTest::newRow("list refused") << QStringList{"result-false"};
    }

    void failuresLeaveNoBadges()
    {
        QFETCH(QStringList, faults);
        for (int id : qAsConst(m_ids))
            QVERIFY(m_rig->put(id, "all"));
        bool succeeded = false;
        QVERIFY(m_rig->check(&succeeded));
        QCOMPARE(m_rig->states(), (QStringList{"all", "all", "all", "all"}));

        QVERIFY(m_service.setFaults(faults));
        m_rig->window.clear();
        QVERIFY(m_rig->check(&succeeded));
        QVERIFY(!succeeded);
        QCOMPARE(m_rig->states(), (QStringList{"", "", "", ""}));
        // Nothing else changes: the free space is still shown, no screen.
        QVERIFY(m_rig->lastProperty("boxFreeSpace").toDouble() > 0);
        QCOMPARE(m_rig->window.functionNames(), QStringList());
    }

    // A box that cannot be read (here: its folder gone) shows no badges.
    void unreadableBoxLeavesNoBadges()
    {
        for (int id : qAsConst(m_ids))
            QVERIFY(m_rig->put(id, "all"));
        bool succeeded = false;
        QVERIFY(m_rig->check(&succeeded));
        QCOMPARE(m_rig->states(), (QStringList{"all", "all", "all", "all"}));
        QSignalSpy checked(&m_rig->inventory, &BoxInventory::checked);
        m_rig->store.saveUserSetting("device_path", m_box.rootPath() + "/gone");
        m_rig->inventory.scheduleCheck();
        QVERIFY(checked.wait(60000));
        QVERIFY(!checked.last().at(0).toBool());
        QCOMPARE(m_rig->states(), (QStringList{"", "", "", ""}));
    }

    void hostileLists_data()
    {
        // The "data" of the list reply; %1 stands for the first character's
        // id, %2 for a record of one of its files as the stand-in serves it,
        // %3 for the same record with its digests in upper case.
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QStringList>("expected");

        const QStringList none{"", "", "", ""};
        QTest::newRow("a good record") << "[%2]" << true << QStringList{"all", "", "", ""};
        // Read as synchronisation reads them, which finds nothing to do.
        QTest::newRow("upper-case digests") << "[%3]" << true << QStringList{"all", "", "", ""};
        QTest::newRow("a record without its character")
            << R"([%2, {"characterDir": "X/Y", "fileSize": 10}])" << false << none;
        QTest::newRow("a character not asked for")
            << R"([%2, {"characterId": 4242, "characterDir": "X/Y"}])" << false << none;
        QTest::newRow("the character as a string")
            << R"([{"characterId": "%1", "characterDir": "X/Y"}])" << false << none;
        QTest::newRow("an element that is no object") << "[%2, 7]" << false << none;
        QTest::newRow("no array") << "{}" << true << none;
        QTest::newRow("empty") << "[]" << true << none;
    }

    void hostileLists()
    {
        QFETCH(QString, data);
        QFETCH(bool, succeeded);
        QFETCH(QStringList, expected);

        // The first character's first file, and only that, as it should be.
        const QJsonObject first = m_service.audioOf(m_ids.at(0)).at(0).toObject();
        const QString dir = first.value("characterDir").toString();
        QVERIFY(TestFiles::put(m_box.rootPath() + '/' + dir + ".SMP",
                               TestFiles::readAll(m_service.audioFile(dir))));
        m_rig->finder.findBox();

        LocalHttpServer server;
        QVERIFY(server.listen());
        ServiceClient local;
        local.setBaseUrl(server.origin() + "/api/v1");
        m_rig->inventory.setServiceClient(&local);
        QSignalSpy checked(&m_rig->inventory, &BoxInventory::checked);
        m_rig->inventory.scheduleCheck();
        QTRY_COMPARE_WITH_TIMEOUT(server.count(), 1, 30000);
        const QString record =
            QString::fromUtf8(QJsonDocument(first).toJson(QJsonDocument::Compact));
        QJsonObject upper = first;
        for (const char *key : {"audioMd5", "audioFastMd5"})
            upper.insert(key, upper.value(key).toString().toUpper());
        const QString upperRecord =
            QString::fromUtf8(QJsonDocument(upper).toJson(QJsonDocument::Compact));
        server.respond(0,
                       (R"({"code": 200, "result": true, "data": )" +
                        QString(data)
                            .replace("%1", QString::number(m_ids.at(0)))
                            .replace("%2", record)
                            .replace("%3", upperRecord) +
                        "}")
                           .toUtf8());
        const bool ended = checked.wait(30000);
        m_rig->inventory.setServiceClient(m_rig->actions.serviceClient());
        QVERIFY(ended);
        QCOMPARE(checked.last().at(0).toBool(), succeeded);
        QCOMPARE(m_rig->states(), expected);
    }

    // A location that leaves the box is never there.
    void refusedLocationsAreMissing()
    {
        for (int id : qAsConst(m_ids))
            QVERIFY(m_rig->put(id, "all"));
        QVERIFY(m_service.setFaults({"escaping-dirs"}));
        bool succeeded = false;
        QVERIFY(m_rig->check(&succeeded));
        QVERIFY(succeeded);
        QCOMPARE(m_rig->states(), (QStringList{"some", "all", "all", "all"}));
    }

    void roomForTheSelection()
    {
        // The first character whole, the second half there, the others not.
        QVERIFY(m_rig->put(m_ids.at(0), "all"));
        QVERIFY(m_rig->put(m_ids.at(1), "first"));
        bool succeeded = false;
        QVERIFY(m_rig->check(&succeeded));
        QVERIFY(succeeded);

        qint64 missing = 0; // the second character's files still to fetch
        const QJsonArray records = m_service.audioOf(m_ids.at(1));
        for (int i = 1; i < records.size(); ++i)
            missing += records.at(i).toObject().value("fileSize").toInt();
        // A box with just less room than the second character lacks: what
        // is there already does not count, and selecting the complete first
        // character changes nothing.
        m_rig->store.saveUserSetting("available_space",
                                     QVariant::fromValue<qint64>(missing - 1000));
        m_rig->inventory.scheduleCheck();
        QSignalSpy checked(&m_rig->inventory, &BoxInventory::checked);
        QVERIFY(checked.wait(60000));
        QCOMPARE(m_rig->lastProperty("boxMissingSpace").toDouble(), 0.0);
        m_rig->model.filterItem(1);
        QCOMPARE(m_rig->lastProperty("boxMissingSpace").toDouble(), 0.0);
        // The complete first character adds nothing to the box.
        QCOMPARE(m_rig->lastProperty("boxSelectionSpace").toDouble(), 0.0);
        m_rig->model.filterItem(2);
        QCOMPARE(m_rig->lastProperty("boxMissingSpace").toDouble(), 1000.0);
        QCOMPARE(m_rig->lastProperty("boxSelectionSpace").toDouble(), double(missing));
        m_rig->model.filterItem(2);
        QCOMPARE(m_rig->lastProperty("boxMissingSpace").toDouble(), 0.0);
        QCOMPARE(m_rig->lastProperty("boxSelectionSpace").toDouble(), 0.0);
        m_rig->model.unfilterAllElements();
    }

    // A run starting cancels the check; the run's end starts a new one.
    void aRunCancelsTheCheck()
    {
        for (int id : qAsConst(m_ids))
            QVERIFY(m_rig->put(id, "none"));
        QSignalSpy checked(&m_rig->inventory, &BoxInventory::checked);
        m_rig->finder.findBox();
        m_rig->inventory.syncStarted();
        QVERIFY(!checked.wait(1500));
        QVERIFY(m_service.requests().isEmpty());

        QVERIFY(m_rig->put(m_ids.at(2), "all"));
        m_rig->inventory.syncEnded();
        QVERIFY(checked.wait(60000));
        QCOMPARE(m_rig->states(), (QStringList{"none", "none", "all", "none"}));
    }

    // A pulled box takes the badges and the free space with it.
    void boxPulled()
    {
        QVERIFY(m_rig->put(m_ids.at(0), "all"));
        bool succeeded = false;
        QVERIFY(m_rig->check(&succeeded));
        QCOMPARE(m_rig->states().at(0), QStringLiteral("all"));
        QVERIFY(m_box.unmount());
        m_rig->finder.findBox();
        QCOMPARE(m_rig->states(), (QStringList{"", "", "", ""}));
        QCOMPARE(m_rig->lastProperty("boxFreeSpace").toDouble(), -1.0);
        QVERIFY(m_box.remount());
    }
};

QTEST_GUILESS_MAIN(TestBoxInventory)
#include "tst_boxinventory.moc"
