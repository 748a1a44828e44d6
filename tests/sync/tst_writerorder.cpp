// The order of the writer's steps, recorded through its stage hook while a
// run ends, is stopped or meets the program's end: no name ever points at
// data that is not flushed, and nothing is reported, and the program does
// not end, before the folders renamed into are flushed. Whole files that
// wait together are flushed together.

#include "sync/WriteFileThread.h"
#include "tests/support/TestFiles.h"
#include "tests/sync/QueueRig.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutex>
#include <QtTest>

#include <atomic>

namespace {

constexpr int files = 40;

QByteArray body(int i)
{
    QByteArray out(2048 + i, Qt::Uninitialized);
    for (int k = 0; k < out.size(); ++k)
        out[k] = char((k * 7 + i) & 0xff);
    return out;
}

// The steps in the order they happened, from every thread.
class StepLog
{
public:
    void add(const QString &step, const QString &path = QString())
    {
        QMutexLocker lock(&m_mutex);
        m_steps.append({step, QDir::cleanPath(path)});
    }
    QList<QPair<QString, QString>> steps() const
    {
        QMutexLocker lock(&m_mutex);
        return m_steps;
    }
    int count(const QString &step) const
    {
        int n = 0;
        for (const auto &s : steps())
            n += s.first == step;
        return n;
    }

private:
    mutable QMutex m_mutex;
    QList<QPair<QString, QString>> m_steps;
};

// Empty when the order holds, else what broke it.
QString orderFault(const QList<QPair<QString, QString>> &steps)
{
    QSet<QString> flushed; // data on the device, not yet renamed
    QHash<QString, int> unflushedRenames; // folder -> renames not yet flushed
    for (const auto &[step, path] : steps) {
        if (step == "open") {
            flushed.remove(path);
        } else if (step == "flushed") {
            flushed.insert(path);
        } else if (step == "renamed") {
            if (!flushed.contains(path))
                return "renamed before its data was flushed: " + path;
            ++unflushedRenames[QFileInfo(path).path()];
        } else if (step == "folder flushed") {
            unflushedRenames.remove(path);
        } else if (step == "reported" || step == "outcome" || step == "exit") {
            for (auto it = unflushedRenames.cbegin(); it != unflushedRenames.cend(); ++it)
                return QString("%1 before the flush of %2, renamed into %3 time(s)")
                    .arg(step, it.key())
                    .arg(it.value());
        }
    }
    return QString();
}

} // namespace

class TestWriterOrder : public QObject
{
    Q_OBJECT
private slots:
    void flushesComeFirst_data()
    {
        // end: "completed", "stop" (Stop while a later file has not come) or
        // "exit" (the program ends then); holdRename: the writer is held at
        // the rename of that file while the program ends (-1: not held).
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("stalled");
        QTest::addColumn<int>("holdRename");
        QTest::newRow("a run") << "completed" << -1 << -1;
        QTest::newRow("Stop during a run") << "stop" << 30 << -1;
        QTest::newRow("the program's end during a run") << "exit" << 30 << -1;
        QTest::newRow("the program's end between the renames of a group") << "exit" << -1 << 10;
    }

    void flushesComeFirst()
    {
        QFETCH(QString, end);
        QFETCH(int, stalled);
        QFETCH(int, holdRename);

        // Outlive the rig, whose writer runs the hook to its end.
        StepLog log;
        // File 0 is held once its data is flushed, until every other file
        // has come: those then wait together.
        std::atomic_bool holdFirst{true};
        std::atomic_bool atRename{false};
        std::atomic_bool releaseRename{false};
        QueueRig rig;
        const QString firstPath = QDir::cleanPath(rig.root + "/A/S0.SMP");
        const QString heldRename =
            QDir::cleanPath(rig.root + QString("/A/S%1.SMP").arg(holdRename));
        rig.onStage = [&](const QString &stage, const QString &path) {
            log.add(stage, path);
            if (stage == "flushed" && QDir::cleanPath(path) == firstPath) {
                while (holdFirst)
                    QThread::msleep(5);
            }
            if (stage == "rename" && QDir::cleanPath(path) == heldRename) {
                atRename = true;
                while (!releaseRename)
                    QThread::msleep(5);
            }
        };
        connect(
            &rig.writer, &WriteFileThread::writeFileComplete, this, [&log] { log.add("reported"); },
            Qt::DirectConnection);
        connect(&rig.queue, &Queue::syncCompleted, this, [&log] { log.add("outcome"); });
        connect(&rig.queue, &Queue::syncInterrupted, this, [&log] { log.add("outcome"); });

        QHash<QString, QByteArray> bodies;
        for (int i = 0; i < files; ++i) {
            // Two folders, alternately.
            const QString target = rig.root + QString("/%1/S%2.SMP").arg(i % 2 ? "B" : "A").arg(i);
            const QByteArray bytes = body(i);
            bodies.insert(QDir::cleanPath(target), bytes);
            const QString path = QString("/f%1").arg(i);
            if (i == stalled)
                rig.server.serve(path, bytes, 200, AudioServer::Hold, 100);
            else
                rig.server.serve(path, bytes);
            rig.queue.append(
                DownloadEntry(rig.server.url(path), target, TestFiles::md5(bytes), bytes.size()));
        }
        rig.queue.process();

        const int lastAsked = stalled >= 0 ? stalled + 1 : files;
        QTRY_COMPARE_WITH_TIMEOUT(rig.server.requested().size(), lastAsked, 20000);
        // Give the last downloads time to end before the first file goes on.
        QTest::qWait(300);
        holdFirst = false;

        if (holdRename >= 0) {
            QTRY_VERIFY_WITH_TIMEOUT(atRename.load(), 20000);
            rig.writer.dropAll();
            releaseRename = true;
        }
        if (end == "completed") {
            QTRY_COMPARE_WITH_TIMEOUT(rig.completed.count(), 1, 20000);
        } else if (end == "stop") {
            QTRY_VERIFY_WITH_TIMEOUT(log.count("renamed") > 0, 20000);
            rig.queue.interrupt();
            QTRY_COMPARE_WITH_TIMEOUT(rig.interrupted.count(), 1, 20000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(log.count("renamed") > 0, 20000);
            QVERIFY(rig.wiring.waitForThreads(20000));
            log.add("exit");
        }

        const QString fault = orderFault(log.steps());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        // The box holds whole files only, and nothing half-written, once
        // the writer has dropped the file that was stopped.
        QTRY_VERIFY_WITH_TIMEOUT(rig.writer.isIdle(), 20000);
        QVERIFY(rig.writer.wait(20000));
        int onBox = 0;
        QDirIterator it(rig.root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir::cleanPath(it.next());
            QVERIFY2(bodies.contains(path), qPrintable("unexpected file " + path));
            QCOMPARE(TestFiles::readAll(path), bodies.value(path));
            ++onBox;
        }
        QCOMPARE(onBox, log.count("renamed"));
        if (end == "completed")
            QCOMPARE(onBox, files);
        if (holdRename >= 0)
            QCOMPARE(onBox, holdRename); // the files of the group before it

        // Files 1 to 39 waited together: a few flushes of each folder, not
        // one a file.
        if (end == "completed")
            QVERIFY2(log.count("folder flushed") <= 6,
                     qPrintable(QString::number(log.count("folder flushed"))));
    }
};

QTEST_GUILESS_MAIN(TestWriterOrder)
#include "tst_writerorder.moc"
