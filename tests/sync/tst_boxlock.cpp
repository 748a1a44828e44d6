// One writer per box: the lock a run or a removal holds against every other
// program, what a run and a removal do while another program holds it, and
// that a leftover temporary file of a program still writing survives.

#include "box/BoxLock.h"
#include "box/BoxPath.h"
#include "box/BoxRemoval.h"
#include "sync/WriteFileThread.h"
#include "tests/support/TestFiles.h"
#include "tests/sync/SyncPlanningFixture.h"
#include "tests/sync/SyncRig.h"
#include "tests/sync/SyncTexts.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The form milestones() gives a window message: "error:<title>|<message>".
const QString inUse = QStringLiteral(
    "error:The box is in use|The box is in use by another window. Wait until it has finished, "
    "then try again.");

// Another program that holds a box's lock until its input closes.
class Holder
{
public:
    // A python3 process opens the box's lock file, creating it if needed, takes an exclusive
    // flock, prints "locked" and then blocks reading its input. It returns true only once that
    // line arrives, so the lock is held by then. It waits up to 30 s for the line.
    bool lock(const QString &root)
    {
        const QString script =
            QStringLiteral("import fcntl, os, sys\n"
                           "fd = os.open(sys.argv[1], os.O_RDONLY | os.O_CREAT, 0o644)\n"
                           "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                           "print('locked', flush=True)\n"
                           "sys.stdin.read()\n");
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral("-c"), script, BoxLock::pathFor(root)});
        return m_process.waitForStarted() && m_process.waitForReadyRead(30000) &&
            m_process.readLine().trimmed() == "locked";
    }
    void release()
    {
        // With its input closed, the read returns and the script exits; the lock goes with its
        // descriptor.
        m_process.closeWriteChannel();
        QVERIFY(m_process.waitForFinished(30000));
    }
    void kill()
    {
        // Killed rather than ended, so the lock must go away with the process alone.
        m_process.kill();
        QVERIFY(m_process.waitForFinished(30000));
    }
    ~Holder()
    {
        // Keeps a failed test from leaving a process that still holds the lock.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
};

} // namespace

class TestBoxLock : public QObject, SyncPlanningFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startService(); }
    void init() { clearService(); }

    void lockAgainstOthers_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<int>("expected");
        // Each row gives what a fresh BoxLock gets after the other holder has done what the row
        // says.
        QTest::newRow("none") << "none" << int(BoxLock::Taken);
        QTest::newRow("another program holds it") << "holds" << int(BoxLock::InUse);
        QTest::newRow("another program released it") << "released" << int(BoxLock::Taken);
        QTest::newRow("its holder was killed") << "killed" << int(BoxLock::Taken);
        QTest::newRow("another lock of this program") << "self" << int(BoxLock::InUse);
    }

    void lockAgainstOthers()
    {
        QFETCH(QString, other);
        QFETCH(int, expected);
        QTemporaryDir box;
        Holder holder;
        BoxLock mine;
        if (other == QLatin1String("self")) {
            // mine lives until the function ends, so the InUse row shows a second BoxLock of the
            // same process being refused.
            QCOMPARE(mine.tryLock(box.path()), BoxLock::Taken);
        } else if (other != QLatin1String("none")) {
            QVERIFY(holder.lock(box.path()));
            if (other == QLatin1String("released"))
                holder.release();
            else if (other == QLatin1String("killed"))
                holder.kill();
        }
        BoxLock lock;
        QCOMPARE(int(lock.tryLock(box.path())), expected);
        // isLocked() is true exactly when the result was Taken.
        QCOMPARE(lock.isLocked(), expected == BoxLock::Taken);
    }

    void eachBoxHasItsOwnLock()
    {
        QTemporaryDir first, second;
        QVERIFY(BoxLock::pathFor(first.path()) != BoxLock::pathFor(second.path()));
        // The same folder written with a trailing "/." gives the same lock path.
        QCOMPARE(BoxLock::pathFor(first.path()), BoxLock::pathFor(first.path() + "/."));
        BoxLock a, b;
        QCOMPARE(a.tryLock(first.path()), BoxLock::Taken);
        QCOMPARE(b.tryLock(second.path()), BoxLock::Taken);
        // b still holds the second box; the new lock on the first shows that unlock() let it go.
        a.unlock();
        BoxLock again;
        QCOMPARE(again.tryLock(first.path()), BoxLock::Taken);
    }

    void neverThroughALink()
    {
        QTemporaryDir box, elsewhere;
        const QString victim = elsewhere.filePath("victim");
        QVERIFY(TestFiles::put(victim, "precious"));
        const QString path = BoxLock::pathFor(box.path());
        // The lock file is replaced by a link to a file outside the box. Unavailable, together
        // with the victim being unchanged, shows that tryLock neither takes nor writes through the
        // link.
        QFile::remove(path);
        QVERIFY(QFile::link(victim, path));
        BoxLock lock;
        QCOMPARE(lock.tryLock(box.path()), BoxLock::Unavailable);
        QCOMPARE(TestFiles::readAll(victim), QByteArray("precious"));
        QFile::remove(path);
    }

    // A run while another program writes to the box asks nothing, writes
    // nothing and leaves that program's temporary file alone; once it is
    // done, the same run goes through and cleans the leftover up.
    void runWhileAnotherProgramHoldsTheBox()
    {
        QTemporaryDir box;
        const int id = characterIds()[0];
        const QMap<QString, QByteArray> expected = expectedFiles({id});
        // The name a program leaves while it is still copying the first expected file.
        const QString part =
            BoxPath::temporaryPath(expected.firstKey(), WriteFileThread::tempSuffix);
        QVERIFY(TestFiles::put(box.filePath(part), "being written by another program"));

        Holder other;
        QVERIFY(other.lock(box.path()));
        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box.path());
        rig.select({id});
        // The run does end, with the in-use message, so synchronise() returns true.
        QVERIFY(rig.synchronise());
        // No progress screen: the message, and the run's end.
        QCOMPARE(rig.milestones(), QStringList({inUse, QStringLiteral("syncStop")}));
        // Nothing was asked of the service.
        QCOMPARE(posts().size(), 0);
        // The other program's temporary file is still there, and nothing else is.
        QCOMPARE(TestFiles::filesBelow(box.path()), QStringList{part});

        other.release();
        // Resets the milestones and the count of runs seen, so the second run's end is counted
        // afresh.
        rig.clearWindow();
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
        // The leftover temporary file is gone; only the character's expected files remain.
        QCOMPARE(TestFiles::filesBelow(box.path()), expected.keys());
    }

    void removalWhileAnotherProgramHoldsTheBox()
    {
        QTemporaryDir box;
        const QByteArray story(4096, 's');
        const QString path = box.filePath("STORIES/C01/S001.SMP");
        QVERIFY(TestFiles::put(path, story));
        // One character with one file on the box whose size and MD5 match; a removal would delete
        // it.
        BoxCleaner::Plan plan;
        plan.characterId = 1;
        plan.root = box.path();
        plan.box = BoxIdentity::of(box.path());
        BoxFileCheck::File file;
        file.path = path;
        file.fileSize = story.size();
        file.audioMd5 = TestFiles::md5(story);
        file.onBox = true;
        plan.files << file;
        plan.characterFolder = QStringLiteral("STORIES/C01");

        BoxRemoval removal;
        QSignalSpy window(&removal, &BoxRemoval::callFunctionWithTwoParams);
        QSignalSpy finished(&removal, &BoxRemoval::finished);
        Holder other;
        QVERIFY(other.lock(box.path()));
        removal.start(plan);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        // The second argument of finished is false: the removal did not go through.
        QCOMPARE(finished.at(0).at(1).toBool(), false);
        QCOMPARE(window.size(), 1);
        // The window got exactly one message, the same in-use text a run shows.
        QCOMPARE(QStringLiteral("error:%1|%2")
                     .arg(window.at(0).at(1).toString(), window.at(0).at(2).toString()),
                 inUse);
        QCOMPARE(TestFiles::readAll(path), story);
        // The removal has ended, so the same object can start again.
        QVERIFY(!removal.isRunning());

        other.release();
        removal.start(plan);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
        // Once the lock is free, the same plan succeeds and the file is deleted.
        QCOMPARE(finished.at(1).at(1).toBool(), true);
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestBoxLock)
#include "tst_boxlock.moc"
