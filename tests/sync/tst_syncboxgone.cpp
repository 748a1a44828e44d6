// Synchronisation onto a real labelled volume that goes away or stops
// answering during a run: unplugged or pulled out, held busy by its driver,
// or swapped for another box with the same label.

#include "app/TlsSetup.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestBox.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TimeLimit.h"
#include "tests/support/TimingTest.h"
#include "tests/sync/SyncRig.h"
#include "tests/sync/SyncTexts.h"

#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QtTest>
#include <atomic>
#include <optional>

#include <signal.h>

namespace {

// The FUSE driver process serving the box mounted at root.
pid_t fuseDriverOf(const QString &root)
{
    const QString mount = QFileInfo(root).canonicalFilePath();
    const QStringList pids = QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs);
    for (const QString &pid : pids) {
        QFile f("/proc/" + pid + "/cmdline");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = f.readAll().split('\0');
        if (args.size() >= 2 && args.first().endsWith("fusefat") &&
            args.contains(QFile::encodeName(mount)))
            return pid_t(pid.toInt());
    }
    return 0;
}

} // namespace

class TestSyncBoxGone : public QObject
{
    Q_OBJECT

    StandIn m_service;

    QList<int> characterIds() const { return m_service.characterIds(); }
    QJsonArray audioOf(int characterId) const { return m_service.audioOf(characterId); }
    int audioRequestCount() const { return m_service.audioRequests().size(); }

private slots:
    void initTestCase()
    {
        TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
        QVERIFY(characterIds().size() >= 4);
    }

    void init()
    {
        QVERIFY(m_service.setFaults({}));
        QVERIFY(m_service.clearRequestLog());
    }

    // The box taken out during a run, at a stage of the writer's work on one
    // file while a file arrives slowly: the file that found the box gone is
    // the last one fetched, nothing lands where the box was mounted, and the
    // next run, the box plugged in again, completes it.
    void boxGoneDuringARun_data()
    {
        QTest::addColumn<bool>("pull"); // pulled out without warning, else unplugged
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("at"); // of this file (1-based): the files fetched
        QTest::addColumn<int>("slow"); // the file (0-based) that arrives slowly
        QTest::addColumn<int>("larger"); // its size above this many bytes
        QTest::addColumn<int>("chunk"); // the slow file's chunk bytes and pause
        QTest::addColumn<int>("pause");

        // Just before the second file is opened (the box's folder stays, now
        // a folder of the computer's disk), that file still downloading; the
        // first, whole, may not have been put in place yet.
        QTest::newRow("unplugged as the second file opens")
            << false << "open" << 2 << 1 << 0 << 16384 << 50;
        // Its write fails; whatever it left half-written goes with the next
        // run.
        QTest::newRow("pulled while the first file is written")
            << true << "written" << 1 << 0 << 1000000 << 65536 << 100;
    }

    void boxGoneDuringARun()
    {
        QFETCH(bool, pull);
        QFETCH(QString, stage);
        QFETCH(int, at);
        QFETCH(int, slow);
        QFETCH(int, larger);
        QFETCH(int, chunk);
        QFETCH(int, pause);

        TestBox box;
        QVERIFY2(box.create(), qPrintable(box.errorString()));
        const QString root = box.rootPath();
        // A character with a file after the last one fetched.
        int id = 0;
        for (int candidate : characterIds()) {
            const QJsonArray records = audioOf(candidate);
            if (!id && records.size() > at &&
                records.at(slow).toObject().value("fileSize").toInt() > larger)
                id = candidate;
        }
        QVERIFY(id);
        const QJsonArray records = audioOf(id);
        const QString slowUrl = records.at(slow).toObject().value("audioUrl").toString();
        QVERIFY(m_service.setFaults({"slow-audio@" + QUrl(slowUrl).path()}));
        QVERIFY(m_service.setSlowAudio(chunk, pause));

        SyncRig rig(m_service.baseUrl());
        rig.useSystemVolumes();
        rig.select({id});
        std::atomic_int seen{0};
        std::atomic_bool gone{false};
        rig.writer.setStageHook([&](const QString &now, const QString &) {
            if (now == stage && ++seen == at)
                gone = pull ? box.pull() : box.unmount();
        });
        QVERIFY(m_service.clearRequestLog());
        QVERIFY(rig.synchronise());
        QVERIFY(gone);
        rig.writer.setStageHook({});
        QVERIFY(m_service.setFaults({}));
        QVERIFY(m_service.setSlowAudio(16384, 50));

        QCOMPARE(rig.outcome(), SyncTexts::boxGone);
        // The file that found the box gone was the last one fetched.
        QCOMPARE(audioRequestCount(), at);
        // Nothing went to the folder the box was mounted on, although the
        // box may go between the writer's check and its opening the file.
        QVERIFY(TestFiles::filesBelow(root).isEmpty());

        QVERIFY(box.remount());
        // What the box holds is whole: at most the first file, the only one
        // that arrived before the box went; nothing half-written stays.
        const QString first = records.at(0).toObject().value("characterDir").toString() + ".SMP";
        QStringList held = TestFiles::filesBelow(box.rootPath());
        // A box pulled mid-write keeps what was half-written until the next
        // run removes it.
        if (pull)
            held.erase(std::remove_if(held.begin(), held.end(),
                                      [](const QString &name) {
                                          return name.endsWith(WriteFileThread::tempSuffix);
                                      }),
                       held.end());
        QVERIFY2(held.isEmpty() || held == QStringList{first}, qPrintable(held.join(", ")));
        if (!held.isEmpty())
            QCOMPARE(TestFiles::readAll(box.rootPath() + '/' + first),
                     m_service.expectedFiles({id}).value(first));
        // And the next run completes the box.
        rig.clearWindow();
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
        TestFiles::expectExactly(box.rootPath(), m_service.expectedFiles({id}));
    }

    void nextDownloadWhileTheBoxIsBusy()
    {
        // The writer is held inside the box (its driver stopped) after the
        // first file's bytes: the run fetches the next file all the same. The
        // window's thread asks nothing of a box the writer is busy with;
        // when it did, it waited for the driver with the writer.
        FABLEMOOR_TIMING_TEST();
        TestBox box;
        QVERIFY2(box.create(), qPrintable(box.errorString()));
        const pid_t driver = fuseDriverOf(box.rootPath());
        QVERIFY(driver > 0);
        const int id = characterIds()[0];
        QVERIFY(audioOf(id).size() >= 2);

        SyncRig rig(m_service.baseUrl());
        rig.useSystemVolumes();
        rig.select({id});
        // Never left stopped: a main thread waiting on the box is released
        // 10 s after the stop (the clock starts there), and a failure
        // releases it on leaving.
        const auto resume = qScopeGuard([driver] { ::kill(driver, SIGCONT); });
        std::optional<TimeLimit> release;
        std::atomic_bool stopped{false};
        rig.writer.setStageHook([&](const QString &stage, const QString &) {
            if (stage == "written" && !stopped) {
                release.emplace(10000, [driver] { ::kill(driver, SIGCONT); });
                ::kill(driver, SIGSTOP);
                stopped = true;
            }
        });
        QVERIFY(m_service.clearRequestLog());
        rig.actions.verifySelected();
        QTRY_VERIFY_WITH_TIMEOUT(stopped && audioRequestCount() >= 2, 30000);
        QVERIFY2(!release->expired(), "the next download waited for the stopped box");
        ::kill(driver, SIGCONT);
        release.reset();
        QVERIFY(rig.waitForEnd());
        rig.writer.setStageHook({});
        QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
        TestFiles::expectExactly(box.rootPath(), m_service.expectedFiles({id}));
    }

    void boxSwappedDuringVerification()
    {
        // Another box with the same label, at the same folder, through the
        // same device node, while the first one's files are checked: nothing
        // is written to it on the strength of the other box's check.
        TestBox box;
        QVERIFY2(box.create(), qPrintable(box.errorString()));
        const int id = characterIds()[1];

        SyncRig rig(m_service.baseUrl());
        rig.useSystemVolumes();
        rig.select({id});
        bool swapped = false;
        QString before, after;
        QObject::connect(&rig.verifyQueue, &VerifyQueue::callFunctionWithParam, &rig.queue,
                         [&](const QString &, const QVariant &value) {
                             if (swapped || value.toFloat() < 100.0f)
                                 return;
                             swapped = true;
                             before = box.device();
                             QVERIFY(box.swap());
                             after = box.device();
                         });
        QVERIFY(m_service.clearRequestLog());
        QVERIFY(rig.synchronise());
        QVERIFY(swapped);
        QCOMPARE(after, before);

        QCOMPARE(rig.outcome(), SyncTexts::boxGone);
        QCOMPARE(TestFiles::filesBelow(box.rootPath()), QStringList());
        QCOMPARE(audioRequestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSyncBoxGone)
#include "tst_syncboxgone.moc"
