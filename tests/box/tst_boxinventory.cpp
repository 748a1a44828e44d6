// What is on the box, as the tiles show it: the story service's list of every
// character's files against a real labelled volume holding all, some or none
// of them, or files of the right name with the wrong bytes.

#include "app/TlsSetup.h"
#include "app/UserSettings.h"
#include "box/BoxInventory.h"
#include "catalogue/Character.h"
#include "catalogue/ServiceClient.h"
#include "catalogue/UserActions.h"
#include "checks/UsbDeviceFinder.h"
#include "tests/support/BridgeRecorder.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestBox.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// The bytes with one byte flipped where the digest that checks them looks:
// inside the fast-digest window of a long file, anywhere in a short one.
QByteArray spoilt(QByteArray bytes)
{
    const int at = bytes.size() >= 0x60000 ? 300000 : bytes.size() / 2;
    bytes[at] = char(bytes[at] ^ 0x5a);
    return bytes;
}

} // namespace

class TestBoxInventory : public QObject
{
    Q_OBJECT

    StandIn m_service;
    TestBox m_box;
    QList<int> m_ids; // the first four characters of the catalogue

    UserSettings store;
    Character model;
    UserActions actions;
    UsbDeviceFinder finder;
    BoxInventory inventory;
    BridgeRecorder window;

    // Puts on the box what a character's plan says: "all" its files, the
    // "first" only, "none", every file "spoilt", or all but the last "spoilt".
    bool put(int characterId, const QString &plan)
    {
        const QJsonArray records = m_service.audioOf(characterId);
        for (int i = 0; i < records.size(); ++i) {
            const QString dir = records.at(i).toObject().value("characterDir").toString();
            QByteArray bytes = TestFiles::readAll(m_service.audioFile(dir));
            const bool last = i == records.size() - 1;
            if (plan == "none" || (plan == "first" && i > 0))
                continue;
            if (plan == "spoilt" || (plan == "one spoilt" && last))
                bytes = spoilt(bytes);
            // Replaced whole: the FAT driver cannot truncate a file.
            QFile::remove(m_box.rootPath() + '/' + dir + ".SMP");
            if (!TestFiles::put(m_box.rootPath() + '/' + dir + ".SMP", bytes))
                return false;
        }
        return true;
    }

    QStringList shownStates() const
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.data(model.index(row, 0), Character::BoxStateRole).toString();
        return out;
    }

    // The bodies of the audio list requests since the log was cleared.
    QStringList audioListBodies() const
    {
        QStringList out;
        for (const QJsonValue &request : m_service.requests())
            if (request.toObject().value("path").toString().endsWith("/da/audio"))
                out << request.toObject().value("body").toString();
        return out;
    }

    // A check of its own on a grid of its own, the shared one left idle
    // meanwhile: the mode a check learns stays with it.
    struct Rig
    {
        TestBoxInventory *test;
        Character model;
        BoxInventory inventory;
        explicit Rig(TestBoxInventory *t) : test(t)
        {
            test->inventory.setCharacterModel(nullptr);
            test->store.connectController(&inventory);
            inventory.setCharacterModel(&model);
            inventory.setServiceClient(test->actions.serviceClient());
            QObject::connect(&test->finder, &UsbDeviceFinder::boxFound, &inventory,
                             &BoxInventory::boxFound);
            for (int i = 0; i < test->m_ids.size(); ++i)
                model.addItem(CharacterItem(i + 1, test->m_ids.at(i), 0, false, 0, QString(),
                                            QString(), QString(), QString(), false));
        }
        ~Rig()
        {
            test->inventory.setCharacterModel(&test->model);
            test->m_service.setRecordsNameCharacter(true);
        }
        bool check(UsbDeviceFinder *finder)
        {
            QSignalSpy checked(&inventory, &BoxInventory::checked);
            finder->findBox();
            return checked.wait(60000) && checked.last().at(0).toBool();
        }
        QStringList states() const
        {
            QStringList out;
            for (int row = 0; row < model.rowCount(); ++row)
                out << model.data(model.index(row, 0), Character::BoxStateRole).toString();
            return out;
        }
    };

    QVariant lastProperty(const QString &name) const
    {
        const QList<BridgeRecorder::Call> calls = window.callsNamed(name);
        return calls.isEmpty() ? QVariant() : calls.last().args.value(0);
    }

    // Scans for the box, as the program does after each run, and waits for
    // the check that follows.
    bool check(bool *succeeded)
    {
        QSignalSpy checked(&inventory, &BoxInventory::checked);
        finder.findBox();
        if (!checked.wait(60000))
            return false;
        *succeeded = checked.last().at(0).toBool();
        return true;
    }

private slots:
    void initTestCase()
    {
        TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
        QVERIFY2(m_box.create(), qPrintable(m_box.errorString()));
        m_ids = m_service.characterIds().mid(0, 4);
        QCOMPARE(m_ids.size(), 4);

        // Joined as the program joins them.
        actions.setBaseUrl(m_service.baseUrl());
        store.connectController(&actions);
        store.connectController(&finder);
        store.connectController(&inventory);
        window.attach(&inventory);
        finder.setDeviceLabel(QStringLiteral("ORVA-BOX"));
        inventory.setCharacterModel(&model);
        inventory.setServiceClient(actions.serviceClient());
        connect(&finder, &UsbDeviceFinder::boxFound, &inventory, &BoxInventory::boxFound);
        connect(&finder, &UsbDeviceFinder::boxMissing, &inventory, &BoxInventory::boxMissing);
        store.saveUserSetting("language", "el");
        for (int i = 0; i < m_ids.size(); ++i)
            model.addItem(CharacterItem(i + 1, m_ids.at(i), 0, false, 0, QString(), QString(),
                                        QString(), QString(), false));
    }

    void init()
    {
        QVERIFY(m_service.setFaults({}));
        QVERIFY(m_service.clearRequestLog());
        for (const QString &entry :
             QDir(m_box.rootPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QVERIFY(QDir(m_box.rootPath() + '/' + entry).removeRecursively());
        window.clear();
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
            QVERIFY(put(m_ids.at(i), plans.at(i)));

        bool succeeded = false;
        QVERIFY(check(&succeeded));
        QVERIFY(succeeded);
        QCOMPARE(shownStates(), expected);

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
        QCOMPARE(lastProperty("boxFreeSpace").toDouble(),
                 store.getUserSetting("available_space").toDouble());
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
            QVERIFY(put(id, "all"));
        bool succeeded = false;
        QVERIFY(check(&succeeded));
        QCOMPARE(shownStates(), (QStringList{"all", "all", "all", "all"}));

        QVERIFY(m_service.setFaults(faults));
        window.clear();
        QVERIFY(check(&succeeded));
        QVERIFY(!succeeded);
        QCOMPARE(shownStates(), (QStringList{"", "", "", ""}));
        // Nothing else changes: the free space is still shown, no screen.
        QVERIFY(lastProperty("boxFreeSpace").toDouble() > 0);
        QCOMPARE(window.functionNames(), QStringList());
    }

    // A box that cannot be read (here: its folder gone) shows no badges.
    void unreadableBoxLeavesNoBadges()
    {
        for (int id : qAsConst(m_ids))
            QVERIFY(put(id, "all"));
        bool succeeded = false;
        QVERIFY(check(&succeeded));
        QCOMPARE(shownStates(), (QStringList{"all", "all", "all", "all"}));
        QSignalSpy checked(&inventory, &BoxInventory::checked);
        store.saveUserSetting("device_path", m_box.rootPath() + "/gone");
        inventory.scheduleCheck();
        QVERIFY(checked.wait(60000));
        QVERIFY(!checked.last().at(0).toBool());
        QCOMPARE(shownStates(), (QStringList{"", "", "", ""}));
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
        finder.findBox();

        LocalHttpServer server;
        QVERIFY(server.listen());
        ServiceClient local;
        local.setBaseUrl(server.origin() + "/api/v1");
        inventory.setServiceClient(&local);
        QSignalSpy checked(&inventory, &BoxInventory::checked);
        inventory.scheduleCheck();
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
        inventory.setServiceClient(actions.serviceClient());
        QVERIFY(ended);
        QCOMPARE(checked.last().at(0).toBool(), succeeded);
        QCOMPARE(shownStates(), expected);
    }

    // A location that leaves the box is never there.
    void refusedLocationsAreMissing()
    {
        for (int id : qAsConst(m_ids))
            QVERIFY(put(id, "all"));
        QVERIFY(m_service.setFaults({"escaping-dirs"}));
        bool succeeded = false;
        QVERIFY(check(&succeeded));
        QVERIFY(succeeded);
        QCOMPARE(shownStates(), (QStringList{"some", "all", "all", "all"}));
    }

    void roomForTheSelection()
    {
        // The first character whole, the second half there, the others not.
        QVERIFY(put(m_ids.at(0), "all"));
        QVERIFY(put(m_ids.at(1), "first"));
        bool succeeded = false;
        QVERIFY(check(&succeeded));
        QVERIFY(succeeded);

        qint64 missing = 0; // the second character's files still to fetch
        const QJsonArray records = m_service.audioOf(m_ids.at(1));
        for (int i = 1; i < records.size(); ++i)
            missing += records.at(i).toObject().value("fileSize").toInt();
        // A box with just less room than the second character lacks: what
        // is there already does not count, and selecting the complete first
        // character changes nothing.
        store.saveUserSetting("available_space", QVariant::fromValue<qint64>(missing - 1000));
        inventory.scheduleCheck();
        QSignalSpy checked(&inventory, &BoxInventory::checked);
        QVERIFY(checked.wait(60000));
        QCOMPARE(lastProperty("boxMissingSpace").toDouble(), 0.0);
        model.filterItem(1);
        QCOMPARE(lastProperty("boxMissingSpace").toDouble(), 0.0);
        model.filterItem(2);
        QCOMPARE(lastProperty("boxMissingSpace").toDouble(), 1000.0);
        model.filterItem(2);
        QCOMPARE(lastProperty("boxMissingSpace").toDouble(), 0.0);
        model.unfilterAllElements();
    }

    // A run starting cancels the check; the run's end starts a new one.
    void aRunCancelsTheCheck()
    {
        for (int id : qAsConst(m_ids))
            QVERIFY(put(id, "none"));
        QSignalSpy checked(&inventory, &BoxInventory::checked);
        finder.findBox();
        inventory.syncStarted();
        QVERIFY(!checked.wait(1500));
        QVERIFY(m_service.requests().isEmpty());

        QVERIFY(put(m_ids.at(2), "all"));
        inventory.syncEnded();
        QVERIFY(checked.wait(60000));
        QCOMPARE(shownStates(), (QStringList{"none", "none", "all", "none"}));
    }

    // Against records as the service sends them, without "characterId": the
    // one list cannot be told apart by character, so each character is asked
    // for on its own; what is learnt is kept for the box and the language.
    void perCharacter()
    {
        Rig rig(this);
        QVERIFY(m_service.setRecordsNameCharacter(false));
        QVERIFY(put(m_ids.at(0), "all"));
        QVERIFY(put(m_ids.at(1), "first"));
        QVERIFY(put(m_ids.at(3), "one spoilt"));

        QVERIFY(rig.check(&finder));
        QCOMPARE(rig.states(), (QStringList{"all", "some", "none", "some"}));
        QVERIFY(rig.inventory.asksPerCharacter());
        // The one list first, then each character alone, in grid order.
        QStringList bodies = audioListBodies();
        QCOMPARE(bodies.size(), 5);
        QCOMPARE(bodies.takeFirst(),
                 QStringLiteral("&ids[]=%1&ids[]=%2&ids[]=%3&ids[]=%4")
                     .arg(m_ids.at(0))
                     .arg(m_ids.at(1))
                     .arg(m_ids.at(2))
                     .arg(m_ids.at(3)));
        QStringList single;
        for (int id : qAsConst(m_ids))
            single << QStringLiteral("&ids[]=%1").arg(id);
        bodies.sort();
        single.sort();
        QCOMPARE(bodies, single);

        // The box found again: its files are read again, the service is not
        // asked again.
        QVERIFY(m_service.clearRequestLog());
        QVERIFY(put(m_ids.at(2), "all"));
        QVERIFY(rig.check(&finder));
        QCOMPARE(rig.states(), (QStringList{"all", "some", "all", "some"}));
        QCOMPARE(audioListBodies(), QStringList());

        // After a run, only its characters are checked again.
        QVERIFY(put(m_ids.at(1), "all"));
        QVERIFY(put(m_ids.at(3), "all"));
        rig.model.filterItem(2);
        QSignalSpy checked(&rig.inventory, &BoxInventory::checked);
        rig.inventory.syncStarted();
        rig.inventory.syncEnded();
        QVERIFY(checked.wait(60000));
        QVERIFY(checked.last().at(0).toBool());
        QCOMPARE(rig.states(), (QStringList{"all", "all", "all", "some"}));
        QCOMPARE(audioListBodies(), QStringList());

        // Another language: every character is asked for again, one by one.
        store.saveUserSetting("language", "en");
        rig.inventory.scheduleCheck();
        QVERIFY(checked.wait(60000));
        store.saveUserSetting("language", "el");
        QCOMPARE(rig.states(), (QStringList{"all", "all", "all", "all"}));
        bodies = audioListBodies();
        bodies.sort();
        QCOMPARE(bodies, single);
        for (const QJsonValue &request : m_service.requests())
            QCOMPARE(request.toObject().value("query").toString(),
                     QStringLiteral("language_code=en"));

        // A failed request of one character leaves that tile alone without a
        // badge.
        QVERIFY(m_service.clearRequestLog());
        QVERIFY(m_service.setFaults({"http500*1"}));
        rig.inventory.scheduleCheck();
        QVERIFY(checked.wait(60000));
        QVERIFY(!checked.last().at(0).toBool());
        QCOMPARE(rig.states().count(""), 1);
        QCOMPARE(rig.states().count("all"), 3);
    }

    // At most a few requests at once, the tiles in view first; a run
    // starting, a pulled box or a language switch cancels those in flight.
    void perCharacterRequests_data()
    {
        QTest::addColumn<QString>("cancelledBy");
        QTest::newRow("a run") << "run";
        QTest::newRow("the language") << "language";
        QTest::newRow("the box pulled") << "box";
    }

    void perCharacterRequests()
    {
        QFETCH(QString, cancelledBy);
        Rig rig(this);
        finder.findBox();
        LocalHttpServer server;
        QVERIFY(server.listen());
        ServiceClient local;
        local.setBaseUrl(server.origin() + "/api/v1");
        rig.inventory.setServiceClient(&local);
        rig.inventory.scheduleCheck();
        QTRY_COMPARE_WITH_TIMEOUT(server.count(), 1, 30000);
        QJsonObject record = m_service.audioOf(m_ids.at(0)).at(0).toObject();
        record.remove("characterId");
        const QByteArray list = R"({"code": 200, "result": true, "data": [)" +
            QJsonDocument(record).toJson(QJsonDocument::Compact) + "]}";
        server.respond(0, list);

        QTRY_COMPARE_WITH_TIMEOUT(server.count(), 1 + BoxInventory::maxRequestsInFlight, 30000);
        QTest::qWait(300);
        QCOMPARE(server.count(), 1 + BoxInventory::maxRequestsInFlight);
        // The last tile has come into view: it is next.
        rig.inventory.preferCharacters({m_ids.at(3)});
        server.respond(1, list);
        QTRY_COMPARE_WITH_TIMEOUT(server.count(), 4, 30000);
        QCOMPARE(server.request(3).body, QStringLiteral("&ids[]=%1").arg(m_ids.at(3)).toUtf8());
        for (int i = 1; i < 4; ++i) {
            QCOMPARE(server.request(i).method, QStringLiteral("POST"));
            QCOMPARE(server.request(i).target, QStringLiteral("/api/v1/da/audio?language_code=el"));
        }

        if (cancelledBy == "run") {
            rig.inventory.syncStarted();
        } else if (cancelledBy == "language") {
            store.saveUserSetting("language", "en");
            rig.inventory.scheduleCheck();
        } else {
            rig.inventory.boxMissing();
        }
        QTRY_VERIFY_WITH_TIMEOUT(server.closedByClient(2) && server.closedByClient(3), 10000);
        if (cancelledBy == "language") {
            // Asked again in the new language.
            QTRY_COMPARE_WITH_TIMEOUT(server.count(), 6, 30000);
            QCOMPARE(server.request(4).target, QStringLiteral("/api/v1/da/audio?language_code=en"));
            store.saveUserSetting("language", "el");
        } else {
            QTest::qWait(500);
            QCOMPARE(server.count(), 4);
        }
    }

    // A pulled box takes the badges and the free space with it.
    void boxPulled()
    {
        QVERIFY(put(m_ids.at(0), "all"));
        bool succeeded = false;
        QVERIFY(check(&succeeded));
        QCOMPARE(shownStates().at(0), QStringLiteral("all"));
        QVERIFY(m_box.unmount());
        finder.findBox();
        QCOMPARE(shownStates(), (QStringList{"", "", "", ""}));
        QCOMPARE(lastProperty("boxFreeSpace").toDouble(), -1.0);
        QVERIFY(m_box.remount());
    }
};

QTEST_GUILESS_MAIN(TestBoxInventory)
#include "tst_boxinventory.moc"
