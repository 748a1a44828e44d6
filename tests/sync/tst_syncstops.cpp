// A run that stops early: the synchronisation screen closed at each
// stage, and the box pulled during verification.

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestFiles.h"
#include "tests/sync/SyncPlanningFixture.h"
#include "tests/sync/SyncRig.h"
#include "tests/sync/SyncTexts.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

class TestSyncStops : public QObject, SyncPlanningFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startService(); }
    void init() { clearService(); }

    void closingTheScreenStopsTheRun_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("asking for the audio list") << "request";
        QTest::newRow("verifying") << "verify";
        QTest::newRow("downloading") << "download";
    }

    void closingTheScreenStopsTheRun()
    {
        QFETCH(QString, stage);
        const int id = characterIds()[0];
        if (stage == "download")
            QVERIFY(m_service.setFaults({"slow-audio"}));

        QTemporaryDir box;
        std::unique_ptr<LocalHttpServer> silent;
        QString base = m_service.baseUrl();
        if (stage == "request") {
            silent = std::make_unique<LocalHttpServer>();
            QVERIFY(silent->listen());
            base = silent->origin() + "/api/v1";
        }
        SyncRig rig(base);
        rig.useFolderAsBox(box.path());
        rig.select({id});
        bool closed = false;
        auto close = [&] {
            if (!closed) {
                closed = true;
                rig.actions.interruptSync(); // the close button of the screen
            }
        };
        if (stage == "verify")
            QObject::connect(&rig.actions, &UserActions::verifyThreadStart, &rig.actions, close);
        else if (stage == "download")
            QObject::connect(&rig.queue, &Queue::callFunctionWithParam, &rig.queue,
                             [&](const QString &name) {
                                 if (name == "updateSingleFileProgressBar")
                                     close();
                             });
        rig.actions.verifySelected();
        if (stage == "request") {
            QTRY_COMPARE(silent->count(), 1);
            close();
        }
        QVERIFY(rig.waitForEnd(30000));
        QVERIFY(closed);
        QCOMPARE(rig.outcome(), QStringLiteral("error:Error|Synchronization interrupted"));
        if (stage != "download")
            QVERIFY(audioRequests().isEmpty());

        // The next press starts a fresh run at once, which ends normally.
        QVERIFY(m_service.setFaults({}));
        rig.clearWindow();
        if (silent) {
            rig.actions.verifySelected();
            QTRY_COMPARE(silent->count(), 2);
            silent->respond(1, audioList({}));
            QVERIFY(rig.waitForEnd(30000));
            QCOMPARE(rig.outcome(), SyncTexts::nothingToDo);
        } else {
            QVERIFY(rig.synchronise(60000));
            QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
            const QMap<QString, QByteArray> expected = expectedFiles({id});
            QCOMPARE(TestFiles::filesBelow(box.path()), expected.keys());
        }
        QCOMPARE(rig.milestones().value(0), QStringLiteral("syncStart"));
    }

    void boxPulledDuringVerification_data()
    {
        QTest::addColumn<bool>("listed"); // the box search still lists it
        QTest::addColumn<bool>("folder"); // its folder is still there
        QTest::newRow("box gone") << false << false;
        QTest::newRow("mount folder left behind") << false << true;
        QTest::newRow("still listed, folder gone") << true << false;
    }

    void boxPulledDuringVerification()
    {
        QFETCH(bool, listed);
        QFETCH(bool, folder);
        QTemporaryDir top;
        const QString box = top.filePath("box");
        QVERIFY(QDir().mkpath(box));

        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box);
        rig.select({characterIds()[0]});
        // Pulled once the pass is over, before its end reaches the controller:
        // the pull runs first on the worker, and only then is the end queued for
        // the controller (otherwise the controller may see the box before the
        // folder is gone).
        QVERIFY(QObject::disconnect(&rig.verifyThread, SIGNAL(verifyCompleted()), &rig.actions,
                                    SLOT(verifyCompleted())));
        QObject::connect(
            &rig.verifyThread, &VerifyThread::verifyCompleted, &rig.verifyThread,
            [&] {
                if (!listed)
                    rig.useFolderAsBox(QString());
                if (!folder)
                    QDir(box).removeRecursively();
            },
            Qt::DirectConnection);
        QVERIFY(QObject::connect(&rig.verifyThread, SIGNAL(verifyCompleted()), &rig.actions,
                                 SLOT(verifyCompleted())));
        QVERIFY(rig.synchronise(30000));

        // The connect screen, and nothing fetched or written.
        const QStringList seen = rig.milestones();
        QCOMPARE(seen.mid(seen.size() - 2), QStringList({"connectDeviceFeedback", "syncStop"}));
        QVERIFY(rig.outcome().isEmpty());
        QVERIFY(audioRequests().isEmpty());
        QCOMPARE(TestFiles::filesBelow(top.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSyncStops)
#include "tst_syncstops.moc"
