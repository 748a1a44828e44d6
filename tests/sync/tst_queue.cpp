// The download queue alone: the progress it reports per file and per byte,
// one download and one write at a time, and an interruption that takes
// effect at once, whether a file is downloading or being written.

#include "tests/support/TestFiles.h"
#include "tests/sync/WiredQueue.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

// Each test fills a WiredQueue rig's queue, calls process() and waits with QTRY until rig.ended()
// holds. It then judges the run from the target files, the server's request log and the recorded
// signals and bridge calls.
class TestQueue : public QObject
{
    Q_OBJECT
private slots:
    void detailFollowsFilesAndBytes()
    {
        // Files of two sizes, two of a known character and one of none: the
        // detail names the character where there is one, counts the files
        // and follows the bytes, not the files.
        WiredQueue rig;
        const QList<QByteArray> bodies = {WiredQueue::body(1000, 'a'), WiredQueue::body(9000, 'b'),
                                          WiredQueue::body(2000, 'c')};
        // The character of file 2 is -1, so it has none. Files 1 and 3 have 7, which maps to "Owl"
        // below, while 8 matches no file.
        const QList<int> characters = {7, -1, 7};
        qint64 total = 0;
        for (int i = 0; i < bodies.size(); ++i) {
            rig.server.serve(QString("/f%1").arg(i), bodies[i]);
            DownloadEntry entry(rig.server.url(QString("/f%1").arg(i)), rig.target(i),
                                TestFiles::md5(bodies[i]), bodies[i].size());
            entry.characterId = characters[i];
            rig.queue.append(entry);
            total += bodies[i].size();
        }
        rig.queue.setCharacterTitles({{7, "Owl"}, {8, "Fox"}});
        // The spy is made before process(), so every detail emitted during the run is captured.
        QSignalSpy details(&rig.queue, &Queue::detail);
        rig.queue.process();
        QTRY_VERIFY(rig.ended());
        QCOMPARE(rig.completed.count(), 1);

        QVERIFY(!details.isEmpty());
        double lastDone = -1;
        // One set per 1-based file number, so a name reported while another file is current lands
        // in that file's set.
        QSet<QString> namesOfFile[3];
        for (const QList<QVariant> &d : qAsConst(details)) {
            QCOMPARE(d.at(0).toString(), QStringLiteral("showDownloadDetail"));
            const QVariantMap n = d.at(1).toMap();
            QCOMPARE(n.value("files").toInt(), 3);
            QCOMPARE(n.value("bytesTotal").toDouble(), double(total));
            const int file = n.value("file").toInt();
            QVERIFY(file >= 1 && file <= 3);
            const double done = n.value("bytesDone").toDouble();
            // Monotonic across all three files, so bytesDone counts the whole run rather than
            // restarting per file, and its last value must equal the sum of the three body sizes.
            QVERIFY2(done >= lastDone, "the bytes done never go back");
            lastDone = done;
            if (n.contains("name"))
                namesOfFile[file - 1].insert(n.value("name").toString());
        }
        QCOMPARE(lastDone, double(total));
        QCOMPARE(namesOfFile[0], QSet<QString>({"Owl"}));
        // File 2 has no character, so no name may ever be reported for it.
        QVERIFY(namesOfFile[1].isEmpty());
    }

    void overallProgressMovesPerWrittenFile()
    {
        WiredQueue rig;
        const QList<QByteArray> bodies = rig.addFiles(3);
        rig.queue.process();
        QTRY_VERIFY(rig.ended());

        QCOMPARE(rig.completed.count(), 1);
        QCOMPARE(rig.interrupted.count(), 0);
        const QList<float> overall = rig.values("updateProgressBar");
        QCOMPARE(overall.size(), 3);
        // One value per written file, in float: 100/3, 200/3, then 100 for three files.
        QCOMPARE(overall[0], 100.0f / 3.0f);
        QCOMPARE(overall[1], 200.0f / 3.0f);
        QCOMPARE(overall[2], 100.0f);
        // Each argument must have the metatype Float, not Double.
        for (BridgeRecorder::Call c : rig.bridge.callsNamed("updateProgressBar"))
            QCOMPARE(c.args.value(0).userType(), int(QMetaType::Float));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(TestFiles::readAll(rig.target(i)), bodies[i]);
        QCOMPARE(rig.server.requested(), QStringList({"/f0", "/f1", "/f2"}));
        QCOMPARE(rig.queue.failedCount(), 0);
        for (const DownloadEntry &e : rig.queue.entries())
            QVERIFY(e.started && e.finished && !e.inProgress);

        // A queue whose entries are all finished does nothing.
        rig.queue.process();
        // No new request or completion: the finished entries are skipped.
        QCOMPARE(rig.server.requested().size(), 3);
        QCOMPARE(rig.completed.count(), 1);
    }

    void singleFileBarStaysWithinBounds_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("size");
        QTest::newRow("length known") << int(AudioServer::Normal) << 300000;
        QTest::newRow("length known, in two parts") << int(AudioServer::Hold) << 300000;
        QTest::newRow("no length") << int(AudioServer::NoLength) << 300000;
        QTest::newRow("no length, in two parts") << int(AudioServer::HoldNoLength) << 300000;
        QTest::newRow("empty body") << int(AudioServer::Normal) << 0;
        QTest::newRow("empty body, no length") << int(AudioServer::NoLength) << 0;
    }

    void singleFileBarStaysWithinBounds()
    {
        QFETCH(int, mode);
        QFETCH(int, size);
        WiredQueue rig;
        const QByteArray data = WiredQueue::body(size, 3);
        rig.server.serve("/a", data, 200, AudioServer::Mode(mode), 100000);
        rig.queue.append(DownloadEntry(rig.server.url("/a"), rig.target(0), TestFiles::md5(data)));
        rig.queue.process();
        // In the held modes the server stops after the first 100000 bytes. The test waits for a
        // report on that part before releasing the rest, so a mid-transfer value is recorded too.
        if (mode == AudioServer::Hold || mode == AudioServer::HoldNoLength) {
            // A report for a part, before the rest is sent.
            QTRY_COMPARE(rig.server.heldCount(), 1);
            QVERIFY(rig.trickleUntilReported());
            rig.server.release();
        }
        QTRY_VERIFY(rig.ended());

        QCOMPARE(rig.completed.count(), 1);
        QCOMPARE(TestFiles::readAll(rig.target(0)), data);
        const QList<float> perFile = rig.values("updateSingleFileProgressBar");
        QVERIFY(!perFile.isEmpty());
        // The empty-body rows matter here: a ratio of bytes done to a zero total would not be
        // finite.
        for (float v : perFile)
            QVERIFY2(std::isfinite(v) && v >= 0.0f && v <= 100.0f, qPrintable(QString::number(v)));
    }

    void secondProcessStartsNothing()
    {
        WiredQueue rig;
        const QByteArray first = WiredQueue::body(100000, 1);
        // Held after 1000 bytes, so the next two process() calls land while file 1 is still
        // downloading.
        rig.server.serve("/f0", first, 200, AudioServer::Hold, 1000);
        rig.server.serve("/f1", WiredQueue::body(10, 2));
        rig.queue.append(DownloadEntry(rig.server.url("/f0"), rig.target(0)));
        rig.queue.append(DownloadEntry(rig.server.url("/f1"), rig.target(1)));

        rig.queue.process();
        QTRY_COMPARE(rig.server.heldCount(), 1);
        rig.queue.process(); // while downloading
        rig.queue.process();

        // While writing: a process() from the moment the writer is started.
        int processedDuringWrite = 0;
        QObject::connect(&rig.queue, &Queue::writeFileStart, &rig.queue, [&] {
            // The counter limits the extra process() to the first write start; the second write is
            // left alone.
            if (processedDuringWrite++ == 0)
                rig.queue.process();
        });
        rig.server.release();
        QTRY_VERIFY(rig.ended());

        // Despite three extra process() calls, each URL is requested once, each file written once
        // and the run completes once.
        QCOMPARE(rig.server.requested(), QStringList({"/f0", "/f1"}));
        QCOMPARE(rig.writeStarts.count(), 2);
        QCOMPARE(rig.completed.count(), 1);
        QCOMPARE(TestFiles::readAll(rig.target(0)), first);
    }

    void interruptDuringADownload()
    {
        WiredQueue rig;
        QFile old(rig.target(1));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old file two");
        old.close();

        const QList<QByteArray> bodies = rig.addFiles(5, 200000);
        // Overrides the plain serving of /f1 with one held after 50000 bytes, so file 2 stalls
        // mid-download.
        rig.server.serve("/f1", bodies[1], 200, AudioServer::Hold, 50000);
        rig.queue.process();
        QTRY_COMPARE(rig.server.heldCount(), 1);
        // File 1 is fetched and file 2 is held; file 3 has not been requested.
        QCOMPARE(rig.server.requested().size(), 2);
        QVERIFY(rig.trickleUntilReported()); // file 2 is under way

        // Ends the run with the download still held: no further byte of it
        // is needed (the writer may still be finishing file 1 under load,
        // and the run ends after that).
        rig.queue.interrupt();
        QTRY_COMPARE(rig.interrupted.count(), 1);
        rig.server.release();
        QCOMPARE(rig.writeStarts.count(), 1); // only file 1 was written
        // The interrupted download must leave the earlier file 2 untouched, with no partial body
        // over it.
        QCOMPARE(TestFiles::readAll(rig.target(1)), QByteArray("old file two"));
        QCOMPARE(TestFiles::readAll(rig.target(2)), QByteArray("<missing>"));
        // Nothing more happens: no second report of the interruption, no download.
        rig.queue.process();
        QCoreApplication::processEvents();
        QCOMPARE(rig.interrupted.count(), 1);
        QCOMPARE(rig.completed.count(), 0);
        QCOMPARE(rig.server.requested().size(), 2);
    }

    void interruptDuringAWrite_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("interruptAt"); // 1-based file whose write is interrupted
        QTest::addColumn<bool>("completes");
        QTest::addColumn<int>("written");
        // Interrupting the last write still completes the run because no file is left.
        // Interrupting the second leaves two files written and reports an interruption.
        QTest::newRow("last of five") << 5 << 5 << true << 5;
        QTest::newRow("second of five") << 5 << 2 << false << 2;
        QTest::newRow("only file") << 1 << 1 << true << 1;
    }

    void interruptDuringAWrite()
    {
        QFETCH(int, count);
        QFETCH(int, interruptAt);
        QFETCH(bool, completes);
        QFETCH(int, written);

        WiredQueue rig;
        const QList<QByteArray> bodies = rig.addFiles(count);
        int starts = 0;
        // Connected after the writer's start: the writer is running when this asks.
        QObject::connect(&rig.queue, &Queue::writeFileStart, &rig.queue, [&] {
            // Interrupts at the n-th writeFileStart. That write still finishes, so exactly
            // interruptAt files are written.
            if (++starts == interruptAt)
                rig.queue.interrupt();
        });
        rig.queue.process();
        QTRY_VERIFY(rig.ended());
        // Waits for the writer thread before reading its files.
        rig.writer.wait();

        QCOMPARE(rig.completed.count(), completes ? 1 : 0);
        QCOMPARE(rig.interrupted.count(), completes ? 0 : 1);
        for (int i = 0; i < count; ++i)
            QCOMPARE(TestFiles::readAll(rig.target(i)),
                     i < written ? bodies[i] : QByteArray("<missing>"));
        // The interrupted write counts as a finished file.
        const QList<float> overall = rig.values("updateProgressBar");
        QCOMPARE(overall.size(), written);
        // For "second of five": 2 × 100 / 5 = 40.
        QCOMPARE(overall.last(), float(written) * 100.0f / float(count));
        QCOMPARE(rig.server.requested().size(), written);
    }

    void emptyTargetCompletesWithoutWriting()
    {
        WiredQueue rig;
        rig.server.serve("/a", "bytes");
        rig.queue.append(DownloadEntry(rig.server.url("/a"), QString()));
        rig.queue.process();
        QTRY_VERIFY(rig.ended());
        QCOMPARE(rig.completed.count(), 1);
        QCOMPARE(rig.queue.entries().at(0).finished, true);
        // An entry with an empty target is marked finished without any file, even a hidden
        // temporary one, appearing in the box.
        QVERIFY(QDir(rig.box.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void interruptRequestBeforeARunIsDroppedByClear()
    {
        WiredQueue rig;
        rig.queue.interrupt();
        rig.queue.clear();
        rig.addFiles(1);
        rig.queue.resetInterruption();
        rig.queue.process();
        QTRY_VERIFY(rig.ended());
        QCOMPARE(rig.completed.count(), 1);

        // Without clear(), a pending request ends the next run at once.
        rig.queue.interrupt();
        rig.queue.process();
        // Checked without waiting: a pending interruption ends the run inside process() itself.
        QCOMPARE(rig.interrupted.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestQueue)
#include "tst_queue.moc"
