// A run that stops early: the synchronisation screen closed at each
// stage, and the box pulled during verification.

#include "sync/WriteFileThread.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TimeLimit.h"
#include "tests/sync/SyncPlanningFixture.h"
#include "tests/sync/SyncRig.h"
#include "tests/sync/SyncTexts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>

class TestSyncStops : public QObject, SyncPlanningFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startService(); }
    void init() { clearService(); }

    void closingTheScreenStopsTheRun_data()
    {
        const QString interrupted = QStringLiteral("error:Error|Synchronization interrupted");
        QTest::addColumn<QString>("stage");
        // The closing messages the run may end with.
        QTest::addColumn<QStringList>("outcomes");
        QTest::newRow("asking for the audio list") << "request" << QStringList{interrupted};
        QTest::newRow("verifying") << "verify" << QStringList{interrupted};
        QTest::newRow("downloading") << "download" << QStringList{interrupted};
        // No byte comes after the first few: nothing reports progress.
        QTest::newRow("downloading, nothing arriving")
            << "silent download" << QStringList{interrupted};
        // The audio host answers 500 with a long page, a byte every half
        // second: the file fails at once, or the close ends the run.
        QTest::newRow("downloading, an error page a byte at a time")
            << "error page" << QStringList{interrupted, SyncTexts::notCopied(1)};
    }

    void closingTheScreenStopsTheRun()
    {
        QFETCH(QString, stage);
        QFETCH(QStringList, outcomes);
        const int id = characterIds()[0];
        if (stage == "download")
            QVERIFY(m_service.setFaults({"slow-audio"}));
        if (stage == "silent download") {
            QVERIFY(m_service.setSlowAudio(4096, 600000));
            QVERIFY(m_service.setFaults({"slow-audio"}));
        }
        if (stage == "error page")
            QVERIFY(m_service.setFaults({"slow-error*1"}));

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
        } else if (stage == "silent download" || stage == "error page") {
            QTRY_VERIFY(!audioRequests().isEmpty());
            QTest::qWait(300);
            close();
        }
        QVERIFY(rig.waitForEnd(30000));
        QVERIFY(closed);
        QVERIFY2(outcomes.contains(rig.outcome()), qPrintable(rig.outcome()));
        if (!stage.contains("download") && stage != "error page")
            QVERIFY(audioRequests().isEmpty());

        // The next press starts a fresh run at once, which ends normally.
        QVERIFY(m_service.setFaults({}));
        QVERIFY(m_service.setSlowAudio(16384, 50));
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

    void synchronisingAgainWhileAStoppedPassReturns()
    {
        // The pass of a stopped run is still in a slow read of the box when
        // the next run's audio list arrives: the window's thread goes on,
        // and the next pass starts once the stopped one has returned.
        QTemporaryDir box;
        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box.path());
        const int id = characterIds()[0];
        rig.select({id});
        std::atomic_bool holding{true};
        std::atomic_bool held{false};
        QThread *const window = QThread::currentThread();
        QObject::connect(
            &rig.verifyQueue, &VerifyQueue::callFunctionWithParam, &rig.verifyQueue,
            [&] {
                if (QThread::currentThread() == window)
                    return;
                held = true;
                while (holding)
                    QThread::msleep(5);
            },
            Qt::DirectConnection);
        rig.actions.verifySelected();
        QTRY_VERIFY(held);
        rig.actions.interruptSync();
        // (Not waitForEnd(), which waits for the threads of the run.)
        QTRY_COMPARE(rig.outcome(), QStringLiteral("error:Error|Synchronization interrupted"));

        rig.clearWindow();
        bool blocked = false;
        {
            // Releases the pass should the window's thread wait for it.
            TimeLimit limit(5000, [&] { holding = false; });
            rig.actions.verifySelected();
            QTRY_COMPARE(posts().size(), 2);
            QTest::qWait(1000);
            blocked = limit.expired();
            holding = false;
        }
        QVERIFY2(!blocked, "the window's thread waited for the stopped pass");
        QVERIFY(rig.waitForEnd(60000));
        QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
        QCOMPARE(TestFiles::filesBelow(box.path()), expectedFiles({id}).keys());
    }

    void verificationReadsNoMoreThanTheRecord()
    {
        // A file on the box that never ends (a FAT entry corrupted to about
        // 4 GiB stands for it): verification reads its record's size and one
        // byte more, finds it different, and the run replaces it.
        QTemporaryDir box;
        const int id = characterIds()[0];
        QString victim;
        for (const QJsonValue &r : audioOf(id)) {
            if (r.toObject().value("fileSize").toInt() < 0x60000) {
                victim = r.toObject().value("characterDir").toString() + ".SMP";
                break;
            }
        }
        QVERIFY(!victim.isEmpty());
        QVERIFY(QDir().mkpath(QFileInfo(box.filePath(victim)).absolutePath()));
        QVERIFY(QFile::link("/dev/zero", box.filePath(victim)));

        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box.path());
        rig.select({id});
        QVERIFY(rig.synchronise(60000));
        QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
        const QMap<QString, QByteArray> expected = expectedFiles({id});
        QCOMPARE(TestFiles::filesBelow(box.path()), expected.keys());
        QVERIFY(!QFileInfo(box.filePath(victim)).isSymLink());
        QCOMPARE(TestFiles::readAll(box.filePath(victim)), expected.value(victim));
    }

    void leftoversGoAtTheStartOfARun()
    {
        // A program ended in the middle of a write left a temporary file in
        // the folder of a character that is not selected now: the next run
        // removes it, but nothing through a link, and no folder.
        QTemporaryDir box;
        QTemporaryDir outside;
        const QString temp = WriteFileThread::tempSuffix;
        const QString leftover = box.filePath("STORIES/C09/S001.SMP" + temp);
        const QString upper = box.filePath("STORIES/C08/S002.SMP" + temp.toUpper());
        QVERIFY(TestFiles::put(leftover, "half a story"));
        QVERIFY(TestFiles::put(upper, "half another"));
        QVERIFY(TestFiles::put(outside.filePath("S001.SMP" + temp), "not the box's"));
        QVERIFY(QFile::link(outside.path(), box.filePath("STORIES/elsewhere")));
        QVERIFY(QDir().mkpath(box.filePath("STORIES/odd" + temp)));

        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box.path());
        const int id = characterIds()[0];
        rig.select({id});
        QVERIFY(rig.synchronise(60000));
        QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
        QVERIFY(!QFileInfo::exists(leftover));
        QVERIFY(!QFileInfo::exists(upper));
        QCOMPARE(TestFiles::readAll(outside.filePath("S001.SMP" + temp)),
                 QByteArray("not the box's"));
        QVERIFY(QFileInfo(box.filePath("STORIES/odd" + temp)).isDir());
    }

    void sizesAreReadWhole_data()
    {
        // fileSize of each record; the run's closing message.
        QTest::addColumn<QString>("records");
        QTest::addColumn<QString>("outcome");
        // Files of 4 GB each (a FAT file holds up to 4 GiB - 1), more than
        // the box's folder has room for: counted whole, nothing fetched.
        QTest::newRow("files of 4 GB, more than the box holds")
            << "4 GB each"
            << "error:Not enough space on the box|The selected stories do not fit in the free "
               "space of the box. Remove some files from the box or select fewer characters, "
               "then try again.";
        // Over the per-file cap: refused, as not copied.
        QTest::newRow("a file of 5 GiB") << "5 GiB" << SyncTexts::notCopied(1);
    }

    void sizesAreReadWhole()
    {
        QFETCH(QString, records);
        QFETCH(QString, outcome);
        QTemporaryDir box;
        LocalHttpServer service;
        QVERIFY(service.listen());
        QJsonArray list;
        if (records == "4 GB each") {
            const qint64 each = 4000000000LL;
            const qint64 free = QStorageInfo(box.path()).bytesAvailable();
            for (int i = 0; i < int(free / each) + 2; ++i)
                list.append(QJsonObject{{"id", i + 1},
                                        {"characterDir", QString("STORIES/C01/S%1").arg(i)},
                                        {"fileSize", double(each)},
                                        {"audioUrl", "https://127.0.0.1:9/a"},
                                        {"audioMd5", QString(goodMd5)},
                                        {"audioFastMd5", QString(goodMd5)}});
        } else {
            list.append(QJsonObject{{"id", 1},
                                    {"characterDir", "STORIES/C01/S001"},
                                    {"fileSize", double(qint64(5) << 30)},
                                    {"audioUrl", "https://127.0.0.1:9/a"},
                                    {"audioMd5", QString(goodMd5)},
                                    {"audioFastMd5", QString(goodMd5)}});
        }
        SyncRig rig(service.origin() + "/api/v1");
        rig.useFolderAsBox(box.path());
        rig.select({characterIds()[0]});
        rig.actions.verifySelected();
        QTRY_COMPARE(service.count(), 1);
        service.respond(0, audioList(list));
        QVERIFY(rig.waitForEnd(60000));
        QCOMPARE(rig.outcome(), outcome);
        QCOMPARE(TestFiles::filesBelow(box.path()), QStringList());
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
