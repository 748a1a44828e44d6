/*
 * Checks VerifyQueue against files written to a temporary folder. Items are appended as
 * AudioFileItem records with a path, an announced size and announced digests. verify() compares
 * each file on disk with its digests and marks the ones that differ or are absent. Those marks
 * then drive hasChanges, fillQueue into a download Queue, and spaceNeeded. Progress goes out as
 * updateProgressBar calls, which BridgeRecorder records. VerifyThread runs the same pass off the
 * main thread, and the test expects its reports to arrive on the main thread. clear() starts a new
 * plan, forgetting both items and names.
 */
#include "sync/Queue.h"
#include "sync/VerifyQueue.h"
#include "sync/VerifyThread.h"
#include "tests/support/BridgeRecorder.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Deterministic bytes that differ from offset to offset.
QByteArray pattern(int size, char salt = 0)
{
    // Qt::Uninitialized skips filling, since the loop writes every byte.
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 131 + (i >> 8) * 7 + salt) & 0xff);
    return out;
}

QString windowMd5(const QByteArray &data)
{
    // Digest of the 131072 bytes from offset 262144, which end at 393216, the announced size from
    // which rows expect this window digest to be checked; mid stops at the end of shorter data and
    // gives nothing when data ends before 262144.
    return TestFiles::md5(data.mid(262144, 131072));
}

} // namespace

class TestVerifyQueue : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void digests_data()
    {
        QTest::addColumn<QByteArray>("onBox"); // "<missing>": no file
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<QString>("audioMd5");
        QTest::addColumn<QString>("audioFastMd5");
        QTest::addColumn<bool>("marked");

        // One byte below, and exactly at, 393216, the size where the rows expect the check to
        // switch from the whole file to the window.
        const QByteArray below = pattern(393215);
        const QByteArray at = pattern(393216);
        // Appending x spoils the digest that should not be consulted, so a match shows which one
        // is used.
        QTest::newRow("393215: whole file checked, matches")
            << below << 393215 << TestFiles::md5(below) << windowMd5(below) + "x" << false;
        // Replacing the first hex digit spoils the whole-file digest while the window digest is
        // right; being marked shows the window digest is ignored below the size.
        QTest::newRow("393215: window digest is not used")
            << below << 393215 << "0" + TestFiles::md5(below).mid(1) << windowMd5(below) << true;
        QTest::newRow("393216: window checked, matches")
            << at << 393216 << "0" + TestFiles::md5(at).mid(1) << windowMd5(at) << false;
        QTest::newRow("393216: whole-file digest is not used")
            << at << 393216 << TestFiles::md5(at) << "0" + windowMd5(at).mid(1) << true;

        // Bytes outside the window, and the length, do not count.
        QByteArray other = pattern(600000, 5);
        // A 600000-byte file with a different salt and only the window copied from at; the
        // announced size 393216 differs from its real length, yet it matches.
        other.replace(262144, 131072, at.mid(262144, 131072));
        QTest::newRow("only the window matches")
            << other << 393216 << TestFiles::md5(at) + "x" << windowMd5(at) << false;
        QByteArray oneByteOff = at;
        // Offset 300000 lies inside the window 262144 to 393215, so one flipped bit there is
        // enough to mark the file.
        oneByteOff[300000] = char(oneByteOff[300000] ^ 1);
        QTest::newRow("one byte differs inside the window")
            << oneByteOff << 393216 << TestFiles::md5(at) << windowMd5(at) << true;

        const QByteArray small = pattern(1000);
        // The announced digest is compared as given, so an upper-case form of the right digest is
        // marked.
        QTest::newRow("upper-case digest never matches")
            << small << 1000 << TestFiles::md5(small).toUpper() << "" << true;
        // A missing file matches nothing, an empty digest included.
        QTest::newRow("missing file, no digest announced") << QByteArray("<missing>") << 1000 << ""
                                                           << "" << true;
        // 400000 is past the threshold, so it is the empty window digest that a missing file fails
        // to match.
        QTest::newRow("missing file, no fast digest announced")
            << QByteArray("<missing>") << 400000 << ""
            << "" << true;
        QTest::newRow("missing file, digest announced")
            << QByteArray("<missing>") << 1000 << TestFiles::md5(small) << "" << true;
        QTest::newRow("empty file")
            << QByteArray() << 0 << TestFiles::md5(QByteArray()) << "" << false;
        // A file that ends inside or before the window gives the digest of what it has there.
        const QByteArray shortFile = pattern(300000);
        // The announced size 400000 picks the window check even though the file has only 300000
        // bytes; the digest covers bytes 262144 to its end.
        QTest::newRow("file ends inside the window")
            << shortFile << 400000 << "" << TestFiles::md5(shortFile.mid(262144)) << false;
        // small is 1000 bytes, so none of it lies in the window and the digest of no bytes
        // matches.
        QTest::newRow("file ends before the window")
            << small << 400000 << "" << TestFiles::md5(QByteArray()) << false;
    }

    void digests()
    {
        QFETCH(QByteArray, onBox);
        QFETCH(int, fileSize);
        QFETCH(QString, audioMd5);
        QFETCH(QString, audioFastMd5);
        QFETCH(bool, marked);

        // Each row gets its own file named from its tag; slashes and colons are replaced, since
        // tags such as "393215: ..." would not make plain file names.
        const QString path = m_dir.filePath(
            QString::fromLatin1(QTest::currentDataTag()).replace('/', '_').replace(':', '_'));
        // Clears a file left by an earlier run so the missing rows really have none.
        QFile::remove(path);
        if (onBox != "<missing>")
            QVERIFY(TestFiles::put(path, onBox));

        VerifyQueue queue;
        queue.append(AudioFileItem(path, fileSize, 7, "https://x/a", audioMd5, audioFastMd5));
        queue.verify();
        // For a single item, the item's mark and hasChanges must agree.
        QCOMPARE(queue.items().at(0).needsDownload, marked);
        QCOMPARE(queue.hasChanges(), marked);
    }

    void progress_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QVariantList>("values");
        // Each file reports its share as a percentage, (i + 1) * 100 / count, and no files means
        // no calls.
        QTest::newRow("four") << 4 << QVariantList{25.0f, 50.0f, 75.0f, 100.0f};
        QTest::newRow("three") << 3
                               << QVariantList{float(100.0f / 3.0f), float(200.0f / 3.0f), 100.0f};
        QTest::newRow("none") << 0 << QVariantList{};
    }

    void progress()
    {
        QFETCH(int, count);
        QFETCH(QVariantList, values);

        VerifyQueue queue;
        BridgeRecorder bridge;
        bridge.attach(&queue);
        for (int i = 0; i < count; ++i)
            queue.append(
                AudioFileItem(m_dir.filePath(QString("absent%1").arg(i)), 10, i, "u", "", ""));
        queue.verify();

        QCOMPARE(bridge.calls().size(), values.size());
        for (int i = 0; i < values.size(); ++i) {
            const BridgeRecorder::Call &call = bridge.calls().at(i);
            QCOMPARE(call.name, QStringLiteral("updateProgressBar"));
            // The value must reach the bridge as a float, not a double.
            QCOMPARE(call.args.at(0).userType(), int(QMetaType::Float));
            QCOMPARE(call.args.at(0).toFloat(), values.at(i).toFloat());
        }
        // Absent files are always marked.
        QCOMPARE(queue.hasChanges(), count > 0);
    }

    void progressIsBatchedForLongLists()
    {
        // Thousands of files: the window hears of each whole percent once,
        // not of every file.
        VerifyQueue queue;
        BridgeRecorder bridge;
        bridge.attach(&queue);
        // 20000 files give 200 per percent; the test expects exactly 100 calls, strictly rising
        // and ending at 100.
        for (int i = 0; i < 20000; ++i)
            queue.append(AudioFileItem(m_dir.filePath(QString("n%1").arg(i)), 10, i, "u", "", ""));
        queue.verify();

        const QList<BridgeRecorder::Call> calls = bridge.callsNamed("updateProgressBar");
        QCOMPARE(calls.size(), 100);
        float last = 0.0f;
        for (const BridgeRecorder::Call &c : calls) {
            QVERIFY(c.args.at(0).toFloat() > last);
            last = c.args.at(0).toFloat();
        }
        QCOMPARE(last, 100.0f);
    }

    void namesDifferingOnlyInCase_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("secondMd5");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("items");
        // Paths differing only in case name the same file: with equal digests the second append is
        // merged and returns true, and with other digests it is refused; either way one item
        // remains.
        QTest::newRow("same file, same digests: merged") << "a/s1.smp"
                                                         << "d1" << true << 1;
        QTest::newRow("same file, other digests: refused") << "A/s1.SMP"
                                                           << "d2" << false << 1;
        QTest::newRow("folder differs in case only") << "a/S1.SMP"
                                                     << "d2" << false << 1;
        QTest::newRow("another file") << "A/S2.SMP"
                                      << "d2" << true << 2;
    }

    void namesDifferingOnlyInCase()
    {
        QFETCH(QString, second);
        QFETCH(QString, secondMd5);
        QFETCH(bool, kept);
        QFETCH(int, items);
        VerifyQueue queue;
        QVERIFY(queue.append(AudioFileItem(m_dir.filePath("A/S1.SMP"), 10, 1, "u1", "d1", "f")));
        QCOMPARE(queue.append(AudioFileItem(m_dir.filePath(second), 10, 2, "u2", secondMd5, "f")),
                 kept);
        QCOMPARE(queue.items().size(), items);
        // Merging or refusing never replaces the first item; its url stays u1.
        QCOMPARE(queue.items().first().audioUrl, QStringLiteral("u1"));
        // A new plan forgets the names of the old one.
        queue.clear();
        // After clear, the second name is accepted even when it was refused before.
        QVERIFY(queue.append(AudioFileItem(m_dir.filePath(second), 10, 2, "u2", secondMd5, "f")));
    }

    void marksAreHandedOverInOrder()
    {
        const QByteArray present = pattern(100);
        QVERIFY(TestFiles::put(m_dir.filePath("present.SMP"), present));

        VerifyQueue verifyQueue;
        verifyQueue.append(AudioFileItem(m_dir.filePath("gone1.SMP"), 5, 1, "u1", "aa", ""));
        verifyQueue.append(AudioFileItem(m_dir.filePath("present.SMP"), 100, 2, "u2",
                                         TestFiles::md5(present), ""));
        verifyQueue.append(AudioFileItem(m_dir.filePath("gone2.SMP"), 5, 3, "u3", "bb", ""));
        verifyQueue.verify();

        Queue queue;
        // fillQueue copies only marked items, in append order, with url, target path and digest;
        // each entry starts neither started, in progress nor finished.
        verifyQueue.fillQueue(&queue);
        const QVector<DownloadEntry> entries = queue.entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].url, QStringLiteral("u1"));
        QCOMPARE(entries[0].targetPath, m_dir.filePath("gone1.SMP"));
        QCOMPARE(entries[0].audioMd5, QStringLiteral("aa"));
        QCOMPARE(entries[1].url, QStringLiteral("u3"));
        QCOMPARE(entries[1].audioMd5, QStringLiteral("bb"));
        QVERIFY(!entries[0].started && !entries[0].inProgress && !entries[0].finished);
        // The verification list itself is unchanged.
        QCOMPARE(verifyQueue.items().size(), 3);
    }

    void aNewPlanStartsEmpty()
    {
        VerifyQueue queue;
        queue.append(AudioFileItem(m_dir.filePath("gone.SMP"), 5, 1, "u1", "aa", ""));
        queue.verify();
        QVERIFY(queue.hasChanges());

        // clear drops the earlier mark, so after a pass over a present, matching file hasChanges
        // is false and nothing is queued.
        queue.clear();
        const QByteArray present = pattern(10);
        QVERIFY(TestFiles::put(m_dir.filePath("here.SMP"), present));
        queue.append(
            AudioFileItem(m_dir.filePath("here.SMP"), 10, 2, "u2", TestFiles::md5(present), ""));
        queue.verify();

        QVERIFY(!queue.hasChanges());
        Queue downloads;
        queue.fillQueue(&downloads);
        QVERIFY(downloads.isEmpty());
        QCOMPARE(queue.items().size(), 1);
    }

    void spaceNeeded_data()
    {
        // Items: announced size, size on the box (-1: missing), present (digest matches).
        QTest::addColumn<QList<int>>("announced");
        QTest::addColumn<QList<int>>("onBox");
        QTest::addColumn<QList<bool>>("present");
        QTest::addColumn<qint64>("needed");

        QTest::newRow("nothing to fetch")
            << QList<int>{100} << QList<int>{100} << QList<bool>{true} << qint64(0);
        QTest::newRow("new files add up") << QList<int>{100, 200} << QList<int>{-1, -1}
                                          << QList<bool>{false, false} << qint64(300);
        // A replaced file needs its new bytes before the old ones are freed: 100 is written while
        // 80 still exist, then 80 are freed and the later 50 fit in them, so the peak is 100.
        QTest::newRow("a replaced file gives its space back after its write")
            << QList<int>{100, 50} << QList<int>{80, -1} << QList<bool>{false, false}
            << qint64(100);
        QTest::newRow("the largest single file can be the peak")
            << QList<int>{500, 10} << QList<int>{400, 400} << QList<bool>{false, false}
            << qint64(500);
        // 10 is written first and frees 400; the 500 then uses those 400 plus 100 more, so the
        // peak is 10 plus 100, which is 110.
        QTest::newRow("space freed earlier serves a later file")
            << QList<int>{10, 500} << QList<int>{400, 400} << QList<bool>{false, false}
            << qint64(110);
        QTest::newRow("present files are not counted")
            << QList<int>{1000, 10} << QList<int>{1000, -1} << QList<bool>{true, false}
            << qint64(10);
        // -5 adds nothing, so a single missing file with a negative size needs 0.
        QTest::newRow("negative announced size counts as nothing")
            << QList<int>{-5} << QList<int>{-1} << QList<bool>{false} << qint64(0);
    }

    void spaceNeeded()
    {
        QFETCH(QList<int>, announced);
        QFETCH(QList<int>, onBox);
        QFETCH(QList<bool>, present);
        QFETCH(qint64, needed);

        QTemporaryDir dir;
        VerifyQueue queue;
        for (int i = 0; i < announced.size(); ++i) {
            const QString path = dir.filePath(QString("F%1.SMP").arg(i));
            QByteArray data;
            // -1 leaves no file and empty data; other sizes are written with salt i so the files
            // differ.
            if (onBox[i] >= 0) {
                data = pattern(onBox[i], char(i));
                QVERIFY(TestFiles::put(path, data));
            }
            queue.append(AudioFileItem(path, announced[i], i, "u",
                                       present[i] ? TestFiles::md5(data) : "ff", ""));
        }
        queue.verify();
        QCOMPARE(queue.spaceNeeded(), needed);
    }

    void threadReportsOnTheMainThread()
    {
        VerifyQueue queue;
        VerifyThread thread;
        thread.setQueue(&queue);
        BridgeRecorder bridge;
        bridge.attach(&queue);
        for (int i = 0; i < 4; ++i)
            queue.append(
                AudioFileItem(m_dir.filePath(QString("absent%1").arg(i)), 10, i, "u", "ab", ""));

        QList<QThread *> seenOn;
        QStringList order;
        // Records the thread that runs each slot; with bridge as context, a progress call sent
        // from the worker is expected to arrive on the test's thread.
        connect(&queue, &VerifyQueue::callFunctionWithParam, &bridge, [&](QString, QVariant) {
            seenOn << QThread::currentThread();
            order << "progress";
        });
        connect(&thread, &VerifyThread::verifyCompleted, this, [&] {
            seenOn << QThread::currentThread();
            order << "completed";
        });
        QSignalSpy completed(&thread, &VerifyThread::verifyCompleted);
        thread.start();
        // QTRY_COMPARE keeps the event loop turning while it waits, so reports queued to this
        // thread are delivered; five is four progress calls plus the completion.
        QTRY_COMPARE(order.size(), 5);
        thread.wait();

        QCOMPARE(order.last(), QStringLiteral("completed"));
        for (QThread *t : seenOn)
            QCOMPARE(t, QThread::currentThread());
        QCOMPARE(bridge.calls().size(), 4);
        QCOMPARE(bridge.calls().last().args.at(0).toFloat(), 100.0f);
        QVERIFY(queue.hasChanges());

        // A second start runs a second pass.
        thread.start();
        // A second start on the same thread object must complete again, giving a second
        // verifyCompleted.
        QTRY_COMPARE(completed.count(), 2);
        thread.wait();
    }
};

QTEST_GUILESS_MAIN(TestVerifyQueue)
#include "tst_verifyqueue.moc"
