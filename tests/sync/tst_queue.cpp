#include "sync/Queue.h"
#include "sync/WriteFileThread.h"
#include "tests/support/BridgeRecorder.h"
#include "tests/support/TestFiles.h"
#include "tests/sync/AudioServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cmath>

namespace {

QByteArray body(int size, char salt)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 31 + salt) & 0xff);
    return out;
}

// The queue wired to a real writer, a recording window and a local server,
// as start-up wires them.
struct Rig
{
    QTemporaryDir box;
    AudioServer server;
    Queue queue;
    WriteFileThread writer;
    BridgeRecorder bridge;
    QSignalSpy completed{&queue, &Queue::syncCompleted};
    QSignalSpy interrupted{&queue, &Queue::syncInterrupted};
    QSignalSpy writeStarts{&queue, &Queue::writeFileStart};

    Rig()
    {
        server.listen();
        // Failed tries are tried again at once.
        queue.setRetryWaitScale(0);
        queue.setWriteFileThread(&writer);
        QObject::connect(&queue, SIGNAL(writeFileStart()), &writer, SLOT(start()));
        QObject::connect(&writer, SIGNAL(writeFileComplete()), &queue, SLOT(writeFileComplete()));
        bridge.attach(&queue);
        queue.setBoxRoot(box.path());
    }
    ~Rig()
    {
        queue.clear(); // ends a download still open, so the writer can end
        writer.wait();
    }

    QString target(int i) const { return box.filePath(QString("S%1.SMP").arg(i)); }

    // n files /f0../f<n-1>, each announced with its digest.
    QList<QByteArray> addFiles(int n, int size = 4000)
    {
        QList<QByteArray> bodies;
        for (int i = 0; i < n; ++i) {
            bodies << body(size + i, char(i));
            server.serve(QString("/f%1").arg(i), bodies.last());
            queue.append(DownloadEntry(server.url(QString("/f%1").arg(i)), target(i),
                                       TestFiles::md5(bodies.last())));
        }
        return bodies;
    }

    bool ended() const { return completed.count() + interrupted.count() > 0; }

    // Feeds the held download a little at a time until the queue reports its
    // progress (reports come at most every so often, so one part may not do).
    bool trickleUntilReported()
    {
        const int before = bridge.callsNamed("updateSingleFileProgressBar").size();
        for (int i = 0; i < 500; ++i) {
            server.sendMore(100);
            QTest::qWait(20);
            if (bridge.callsNamed("updateSingleFileProgressBar").size() > before)
                return true;
        }
        return false;
    }

    QList<float> values(const QString &function) const
    {
        QList<float> out;
        for (const BridgeRecorder::Call &c : bridge.callsNamed(function))
            out << c.args.value(0).toFloat();
        return out;
    }
};

} // namespace

class TestQueue : public QObject
{
    Q_OBJECT
private slots:
    void detailFollowsFilesAndBytes()
    {
        // Files of two sizes, two of a known character and one of none: the
        // detail names the character where there is one, counts the files
        // and follows the bytes, not the files.
        Rig rig;
        const QList<QByteArray> bodies = {body(1000, 'a'), body(9000, 'b'), body(2000, 'c')};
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
        QSignalSpy details(&rig.queue, &Queue::detail);
        rig.queue.process();
        QTRY_VERIFY(rig.ended());
        QCOMPARE(rig.completed.count(), 1);

        QVERIFY(!details.isEmpty());
        double lastDone = -1;
        QSet<QString> namesOfFile[3];
        for (const QList<QVariant> &d : qAsConst(details)) {
            QCOMPARE(d.at(0).toString(), QStringLiteral("showDownloadDetail"));
            const QVariantMap n = d.at(1).toMap();
            QCOMPARE(n.value("files").toInt(), 3);
            QCOMPARE(n.value("bytesTotal").toDouble(), double(total));
            const int file = n.value("file").toInt();
            QVERIFY(file >= 1 && file <= 3);
            const double done = n.value("bytesDone").toDouble();
            QVERIFY2(done >= lastDone, "the bytes done never go back");
            lastDone = done;
            if (n.contains("name"))
                namesOfFile[file - 1].insert(n.value("name").toString());
        }
        QCOMPARE(lastDone, double(total));
        QCOMPARE(namesOfFile[0], QSet<QString>({"Owl"}));
        QVERIFY(namesOfFile[1].isEmpty());
    }

    void overallProgressMovesPerWrittenFile()
    {
        Rig rig;
        const QList<QByteArray> bodies = rig.addFiles(3);
        rig.queue.process();
        QTRY_VERIFY(rig.ended());

        QCOMPARE(rig.completed.count(), 1);
        QCOMPARE(rig.interrupted.count(), 0);
        const QList<float> overall = rig.values("updateProgressBar");
        QCOMPARE(overall.size(), 3);
        QCOMPARE(overall[0], 100.0f / 3.0f);
        QCOMPARE(overall[1], 200.0f / 3.0f);
        QCOMPARE(overall[2], 100.0f);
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
        Rig rig;
        const QByteArray data = body(size, 3);
        rig.server.serve("/a", data, 200, AudioServer::Mode(mode), 100000);
        rig.queue.append(DownloadEntry(rig.server.url("/a"), rig.target(0), TestFiles::md5(data)));
        rig.queue.process();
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
        for (float v : perFile)
            QVERIFY2(std::isfinite(v) && v >= 0.0f && v <= 100.0f, qPrintable(QString::number(v)));
    }

    void secondProcessStartsNothing()
    {
        Rig rig;
        const QByteArray first = body(100000, 1);
        rig.server.serve("/f0", first, 200, AudioServer::Hold, 1000);
        rig.server.serve("/f1", body(10, 2));
        rig.queue.append(DownloadEntry(rig.server.url("/f0"), rig.target(0)));
        rig.queue.append(DownloadEntry(rig.server.url("/f1"), rig.target(1)));

        rig.queue.process();
        QTRY_COMPARE(rig.server.heldCount(), 1);
        rig.queue.process(); // while downloading
        rig.queue.process();

        // While writing: a process() from the moment the writer is started.
        int processedDuringWrite = 0;
        QObject::connect(&rig.queue, &Queue::writeFileStart, &rig.queue, [&] {
            if (processedDuringWrite++ == 0)
                rig.queue.process();
        });
        rig.server.release();
        QTRY_VERIFY(rig.ended());

        QCOMPARE(rig.server.requested(), QStringList({"/f0", "/f1"}));
        QCOMPARE(rig.writeStarts.count(), 2);
        QCOMPARE(rig.completed.count(), 1);
        QCOMPARE(TestFiles::readAll(rig.target(0)), first);
    }

    void interruptDuringADownload()
    {
        Rig rig;
        QFile old(rig.target(1));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old file two");
        old.close();

        const QList<QByteArray> bodies = rig.addFiles(5, 200000);
        rig.server.serve("/f1", bodies[1], 200, AudioServer::Hold, 50000);
        rig.queue.process();
        QTRY_COMPARE(rig.server.heldCount(), 1);
        QCOMPARE(rig.server.requested().size(), 2);
        QVERIFY(rig.trickleUntilReported()); // file 2 is under way

        // Takes effect at once: no further byte of the download is needed.
        rig.queue.interrupt();
        QCOMPARE(rig.interrupted.count(), 1);
        rig.server.release();
        QCOMPARE(rig.writeStarts.count(), 1); // only file 1 was written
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

        Rig rig;
        const QList<QByteArray> bodies = rig.addFiles(count);
        int starts = 0;
        // Connected after the writer's start: the writer is running when this asks.
        QObject::connect(&rig.queue, &Queue::writeFileStart, &rig.queue, [&] {
            if (++starts == interruptAt)
                rig.queue.interrupt();
        });
        rig.queue.process();
        QTRY_VERIFY(rig.ended());
        rig.writer.wait();

        QCOMPARE(rig.completed.count(), completes ? 1 : 0);
        QCOMPARE(rig.interrupted.count(), completes ? 0 : 1);
        for (int i = 0; i < count; ++i)
            QCOMPARE(TestFiles::readAll(rig.target(i)),
                     i < written ? bodies[i] : QByteArray("<missing>"));
        // The interrupted write counts as a finished file.
        const QList<float> overall = rig.values("updateProgressBar");
        QCOMPARE(overall.size(), written);
        QCOMPARE(overall.last(), float(written) * 100.0f / float(count));
        QCOMPARE(rig.server.requested().size(), written);
    }

    void failedFilesAreNotWritten_data()
    {
        // Most rows announce no digest, so the status and transport checks
        // alone must keep the file off the box.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("announceDigest");
        // Bodies that do not end where they should are cut off, not waited
        // for: each of these would otherwise hold the run until the
        // transfer time-out (a minute), longer than the test waits.
        QTest::newRow("longer than the announced size") << "longer" << false;
        QTest::newRow("endless body") << "endless" << false;
        QTest::newRow("more than FAT holds, announced") << "huge" << false;
        QTest::newRow("not found") << "404" << false;
        QTest::newRow("not found, digest announced") << "404" << true;
        QTest::newRow("server error") << "500" << false;
        QTest::newRow("multiple choices, no redirect") << "300" << false;
        QTest::newRow("connection dropped") << "drop" << false;
        QTest::newRow("wrong body") << "corrupt" << true;
        QTest::newRow("redirect to a missing file") << "redirect-404" << false;
        QTest::newRow("redirect loop") << "redirect-loop" << false;
        QTest::newRow("nobody listening") << "refused" << false;
        // No data for longer than the transfer time-out; no progress report
        // would ever come to end the run otherwise.
        QTest::newRow("stalled mid-body") << "stall" << false;
    }

    void failedFilesAreNotWritten()
    {
        QFETCH(QString, fault);
        QFETCH(bool, announceDigest);
        Rig rig;
        const QByteArray oldBytes = body(5000, 42);
        QVERIFY(TestFiles::put(rig.target(1), oldBytes));

        const QList<QByteArray> bodies = rig.addFiles(3);
        QString url = rig.server.url("/f1");
        if (fault == "404")
            rig.server.serve("/f1", "<html>not found</html>", 404);
        else if (fault == "300")
            rig.server.serve("/f1", "<html>pick one</html>", 300);
        else if (fault == "500")
            rig.server.serve("/f1", "<html>oops</html>", 500);
        else if (fault == "drop")
            rig.server.serve("/f1", bodies[1], 200, AudioServer::Drop, 1000);
        else if (fault == "corrupt")
            rig.server.serve("/f1", body(bodies[1].size(), 99));
        else if (fault == "redirect-404")
            rig.server.redirect("/f1", rig.server.url("/nowhere"));
        else if (fault == "redirect-loop")
            rig.server.redirect("/f1", rig.server.url("/f1"));
        else if (fault == "stall") {
            rig.server.serve("/f1", bodies[1], 200, AudioServer::Hold, 1000);
            rig.queue.setTransferTimeout(500);
        } else if (fault == "huge")
            rig.server.announce("/f1", qint64(1) << 32, bodies[1].left(1000));
        else if (fault == "endless")
            rig.server.serve("/f1", bodies[1] + body(3000000, 5), 200, AudioServer::HoldNoLength,
                             2000000);
        else if (fault == "longer")
            rig.server.serve("/f1", bodies[1] + "tail", 200, AudioServer::NoLength);
        // Nothing of a refused body reaches the box, not even a temporary file.
        std::atomic_bool opened{false};
        rig.writer.setStageHook([&](const QString &stage, const QString &path) {
            if (stage == "open" && path == rig.target(1))
                opened = true;
        });
        if (fault == "refused") {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            url = QString("http://127.0.0.1:%1/f1").arg(closed.serverPort());
        }
        rig.queue.clear();
        rig.queue.append(
            DownloadEntry(rig.server.url("/f0"), rig.target(0), TestFiles::md5(bodies[0])));
        const qint64 announcedSize =
            (fault == "endless" || fault == "longer") ? bodies[1].size() : -1;
        rig.queue.append(DownloadEntry(url, rig.target(1),
                                       announceDigest ? TestFiles::md5(bodies[1]) : QString(),
                                       announcedSize));
        rig.queue.append(
            DownloadEntry(rig.server.url("/f2"), rig.target(2), TestFiles::md5(bodies[2])));
        rig.queue.process();
        QTRY_VERIFY_WITH_TIMEOUT(rig.ended(), 30000);

        QCOMPARE(rig.completed.count(), 1);
        QCOMPARE(rig.queue.failedCount(), 1);
        QCOMPARE(TestFiles::readAll(rig.target(1)), oldBytes);
        QCOMPARE(TestFiles::readAll(rig.target(0)), bodies[0]);
        QCOMPARE(TestFiles::readAll(rig.target(2)), bodies[2]);
        QCOMPARE(rig.values("updateProgressBar").last(), 100.0f);
        QCOMPARE(QDir(rig.box.path()).entryList(QDir::Files).size(), 3);
        if (fault == "huge" || fault == "404" || fault == "refused")
            QVERIFY(!opened);
        rig.queue.clear();
        QCOMPARE(rig.queue.failedCount(), 0);
    }

    void windowDigestGuardsBodiesWithoutAWholeDigest_data()
    {
        // A long file whose record has only the fast digest (the one that
        // verification compares for its size): the body's window is checked.
        QTest::addColumn<int>("flipAt"); // byte changed in the served body, -1: none
        QTest::addColumn<bool>("announceWhole");
        QTest::addColumn<bool>("written");
        QTest::newRow("intact") << -1 << false << true;
        QTest::newRow("changed inside the window") << 300000 << false << false;
        QTest::newRow("changed on the window's first byte") << 0x40000 << false << false;
        QTest::newRow("changed on its last byte") << 0x60000 - 1 << false << false;
        // What the window does not cover, only the whole digest can catch.
        QTest::newRow("changed before the window") << 1000 << false << true;
        QTest::newRow("changed before the window, whole digest announced") << 1000 << true << false;
    }

    void windowDigestGuardsBodiesWithoutAWholeDigest()
    {
        QFETCH(int, flipAt);
        QFETCH(bool, announceWhole);
        QFETCH(bool, written);

        Rig rig;
        const QByteArray oldBytes = body(5000, 42);
        QVERIFY(TestFiles::put(rig.target(0), oldBytes));

        const QByteArray good = body(500000, 3);
        QByteArray served = good;
        if (flipAt >= 0)
            served[flipAt] = char(served.at(flipAt) ^ 0x55);
        rig.server.serve("/long", served);
        const QString windowMd5 = QString::fromLatin1(
            QCryptographicHash::hash(good.mid(0x40000, 0x20000), QCryptographicHash::Md5).toHex());
        rig.queue.clear();
        rig.queue.append(DownloadEntry(rig.server.url("/long"), rig.target(0),
                                       announceWhole ? TestFiles::md5(good) : QString(),
                                       good.size(), windowMd5));
        rig.queue.process();
        QTRY_VERIFY_WITH_TIMEOUT(rig.ended(), 30000);

        QCOMPARE(rig.queue.failedCount(), written ? 0 : 1);
        QCOMPARE(TestFiles::readAll(rig.target(0)), written ? served : oldBytes);
    }

    void redirectsAreFollowed()
    {
        Rig rig;
        const QByteArray data = body(7000, 7);
        rig.server.redirect("/moved", rig.server.url("/real"), 301);
        rig.server.serve("/real", data);
        rig.queue.append(
            DownloadEntry(rig.server.url("/moved"), rig.target(0), TestFiles::md5(data)));
        rig.queue.process();
        QTRY_VERIFY(rig.ended());
        QCOMPARE(rig.queue.failedCount(), 0);
        QCOMPARE(TestFiles::readAll(rig.target(0)), data);
    }

    void emptyTargetCompletesWithoutWriting()
    {
        Rig rig;
        rig.server.serve("/a", "bytes");
        rig.queue.append(DownloadEntry(rig.server.url("/a"), QString()));
        rig.queue.process();
        QTRY_VERIFY(rig.ended());
        QCOMPARE(rig.completed.count(), 1);
        QCOMPARE(rig.queue.entries().at(0).finished, true);
        QVERIFY(QDir(rig.box.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void interruptRequestBeforeARunIsDroppedByClear()
    {
        Rig rig;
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
        QCOMPARE(rig.interrupted.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestQueue)
#include "tst_queue.moc"
