// Which bodies the download queue writes to the box: a refused, broken,
// endless or stalled answer leaves the box's older file as it was and the
// run goes on; a long file's window digest guards it where no whole digest
// is announced; redirects are followed.

#include "tests/support/TestFiles.h"
#include "tests/sync/WiredQueue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTcpServer>
#include <QtTest>
#include <atomic>

class TestQueueBodies : public QObject
{
    Q_OBJECT
private slots:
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
        WiredQueue rig;
        const QByteArray oldBytes = WiredQueue::body(5000, 42);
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
            rig.server.serve("/f1", WiredQueue::body(bodies[1].size(), 99));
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
            rig.server.serve("/f1", bodies[1] + WiredQueue::body(3000000, 5), 200,
                             AudioServer::HoldNoLength, 2000000);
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

        WiredQueue rig;
        const QByteArray oldBytes = WiredQueue::body(5000, 42);
        QVERIFY(TestFiles::put(rig.target(0), oldBytes));

        const QByteArray good = WiredQueue::body(500000, 3);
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
        WiredQueue rig;
        const QByteArray data = WiredQueue::body(7000, 7);
        rig.server.redirect("/moved", rig.server.url("/real"), 301);
        rig.server.serve("/real", data);
        rig.queue.append(
            DownloadEntry(rig.server.url("/moved"), rig.target(0), TestFiles::md5(data)));
        rig.queue.process();
        QTRY_VERIFY(rig.ended());
        QCOMPARE(rig.queue.failedCount(), 0);
        QCOMPARE(TestFiles::readAll(rig.target(0)), data);
    }
};

QTEST_GUILESS_MAIN(TestQueueBodies)
#include "tst_queuebodies.moc"
