// What is on the box when the story service's records do not name their
// character: the one list cannot be told apart by character, so the check
// asks for each character on its own, the tiles in view first, and keeps
// what it learns for the box and the language.

#include "catalogue/ServiceClient.h"
#include "tests/box/InventoryRig.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestBox.h"
#include "tests/support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// Each test has a check of its own: the mode a check learns stays with it.
class TestBoxInventoryPerCharacter : public QObject
{
    Q_OBJECT

    StandIn m_service;
    TestBox m_box;
    QList<int> m_ids; // the first four characters of the catalogue

    // The bodies of the audio list requests since the log was cleared.
    QStringList audioListBodies() const
    {
        QStringList out;
        for (const QJsonValue &request : m_service.requests())
            if (request.toObject().value("path").toString().endsWith("/da/audio"))
                out << request.toObject().value("body").toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        const QString failed = InventoryRig::prepare(m_service, m_box, 4, &m_ids);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void init()
    {
        QVERIFY(m_service.setFaults({}));
        QVERIFY(m_service.clearRequestLog());
        QVERIFY(TestFiles::empty(m_box.rootPath()));
    }

    void cleanup() { QVERIFY(m_service.setRecordsNameCharacter(true)); }

    // Against records as the service sends them, without "characterId": the
    // one list cannot be told apart by character, so each character is asked
    // for on its own; what is learnt is kept for the box and the language.
    void perCharacter()
    {
        InventoryRig rig(m_service, m_box.rootPath(), m_ids);
        QVERIFY(m_service.setRecordsNameCharacter(false));
        QVERIFY(rig.put(m_ids.at(0), "all"));
        QVERIFY(rig.put(m_ids.at(1), "first"));
        QVERIFY(rig.put(m_ids.at(3), "one spoilt"));

        QVERIFY(rig.check());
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
        QVERIFY(rig.put(m_ids.at(2), "all"));
        QVERIFY(rig.check());
        QCOMPARE(rig.states(), (QStringList{"all", "some", "all", "some"}));
        QCOMPARE(audioListBodies(), QStringList());

        // After a run, only its characters are checked again.
        QVERIFY(rig.put(m_ids.at(1), "all"));
        QVERIFY(rig.put(m_ids.at(3), "all"));
        rig.model.filterItem(2);
        QSignalSpy checked(&rig.inventory, &BoxInventory::checked);
        rig.inventory.syncStarted();
        rig.inventory.syncEnded();
        QVERIFY(checked.wait(60000));
        QVERIFY(checked.last().at(0).toBool());
        QCOMPARE(rig.states(), (QStringList{"all", "all", "all", "some"}));
        QCOMPARE(audioListBodies(), QStringList());

        // Another language: every character is asked for again, one by one.
        rig.store.saveUserSetting("language", "en");
        rig.inventory.scheduleCheck();
        QVERIFY(checked.wait(60000));
        rig.store.saveUserSetting("language", "el");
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
        InventoryRig rig(m_service, m_box.rootPath(), m_ids);
        rig.finder.findBox();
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
            rig.store.saveUserSetting("language", "en");
            rig.inventory.scheduleCheck();
        } else {
            rig.inventory.boxMissing();
        }
        QTRY_VERIFY_WITH_TIMEOUT(server.closedByClient(2) && server.closedByClient(3), 10000);
        if (cancelledBy == "language") {
            // Asked again in the new language.
            QTRY_COMPARE_WITH_TIMEOUT(server.count(), 6, 30000);
            QCOMPARE(server.request(4).target, QStringLiteral("/api/v1/da/audio?language_code=en"));
            rig.store.saveUserSetting("language", "el");
        } else {
            QTest::qWait(500);
            QCOMPARE(server.count(), 4);
        }
    }
};

QTEST_GUILESS_MAIN(TestBoxInventoryPerCharacter)
#include "tst_boxinventorypercharacter.moc"
