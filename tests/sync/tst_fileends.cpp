// Every file of a download run ends exactly once (written, refused, failed
// or dropped), and the run with it, whatever the order in which the network's
// end, a refusal, the writer's report, an interruption, a swapped box or the
// end of the program come.

#include "sync/WriteFileThread.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TimeLimit.h"
#include "tests/support/TimingTest.h"
#include "tests/sync/QueueRig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {

constexpr qint64 MiB = qint64(1) << 20;

QByteArray body(qint64 size, char salt)
{
    QByteArray out(int(size), Qt::Uninitialized);
    for (int i = 0; i < out.size(); ++i)
        out[i] = char((i * 31 + salt) & 0xff);
    return out;
}

QString windowMd5(const QByteArray &bytes)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes.mid(0x40000, 0x20000), QCryptographicHash::Md5).toHex());
}

} // namespace

class TestFileEnds : public QObject
{
    Q_OBJECT
private slots:
    void eachFileEndsOnce_data()
    {
        // end: how the run ends ("completed", "interrupted", or "exit": the
        // event loop ends while it runs and the program's end must not wait).
        // S0 holds "old" before the run; holds: what S0 then holds.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("holds");
        QTest::newRow("refusal after finished() (fault 2)") << "refused after finished"
                                                            << "completed" << 1 << "old";
        QTest::newRow("refusal while the writer is behind") << "refused while behind"
                                                            << "completed" << 1 << "old";
        QTest::newRow("interrupt during a write") << "interrupt during a write"
                                                  << "interrupted" << 0 << "new";
        QTest::newRow("box swapped during a rename") << "swapped during a rename"
                                                     << "completed" << 1 << "nothing";
        QTest::newRow("body longer than its record") << "longer"
                                                     << "completed" << 1 << "old";
        QTest::newRow("body longer than its record, whole digest matches")
            << "longer, whole digest"
            << "completed" << 0 << "new";
        QTest::newRow("body shorter than its record, window digest only (fault 4)")
            << "shorter, window digest"
            << "completed" << 1 << "old";
        QTest::newRow("body shorter than its record, whole digest matches")
            << "shorter, whole digest"
            << "completed" << 0 << "new";
        QTest::newRow("body shorter than its record, whole digest differs")
            << "shorter, other whole digest"
            << "completed" << 1 << "old";
        QTest::newRow("program ends during a download (fault 1)") << "exit during a download"
                                                                  << "exit" << 0 << "old";
        QTest::newRow("program ends while the writer is behind") << "exit while behind"
                                                                 << "exit" << 0 << "old";
        // Stop, and the faults of an engine that never ends a run.
        QTest::newRow("error page arriving a byte at a time") << "error body"
                                                              << "completed" << 1 << "old";
        QTest::newRow("interrupt while nothing arrives") << "interrupt while silent"
                                                         << "interrupted" << 0 << "old";
        QTest::newRow("writer busy longer than the transfer timeout") << "long flush"
                                                                      << "completed" << 0 << "new";
        QTest::newRow("box full during a download") << "box full"
                                                    << "completed" << 2 << "old";
    }

    void eachFileEndsOnce()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, end);
        QFETCH(int, failed);
        QFETCH(QString, holds);
        if (end == "exit")
            FABLEMOOR_TIMING_TEST();

        QueueRig rig;
        const QByteArray oldBytes("old");
        QVERIFY(TestFiles::put(rig.target(0), oldBytes));
        QByteArray served;
        std::atomic_int slowParts{0};

        if (scenario == "refused after finished") {
            // No length: only the record bounds the body. The writer is held
            // until the queue has stopped reading at its buffer limit and the
            // network has finished; the tail that breaks the record is read
            // only after finished().
            const qint64 size = 8 * MiB + 256 * 1024;
            served = body(size + 4096, 1);
            rig.server.serve("/f0", served, 200, AudioServer::NoLength);
            rig.add(0, size, QString());
            rig.holdStage = "written";
            rig.holding = true;
        } else if (scenario == "refused while behind") {
            served = body(20 * MiB, 2);
            rig.server.serve("/f0", served, 200, AudioServer::NoLength);
            rig.add(0, 9 * MiB, QString());
            rig.holdStage = "written";
            rig.holding = true;
        } else if (scenario == "interrupt during a write") {
            // S1 stalls after its first bytes: only the end of S0's write
            // can take the interruption.
            served = body(5000, 3);
            rig.server.serve("/f0", served);
            rig.server.serve("/f1", body(100000, 4), 200, AudioServer::Hold, 1000);
            rig.add(0, served.size(), TestFiles::md5(served));
            rig.add(1, 100000, TestFiles::md5(body(100000, 4)));
            rig.holdStage = "rename";
            rig.holding = true;
        } else if (scenario == "swapped during a rename") {
            served = body(5000, 5);
            rig.server.serve("/f0", served);
            rig.add(0, served.size(), TestFiles::md5(served));
            const QString root = rig.root;
            rig.onStage = [root](const QString &stage, const QString &) {
                if (stage == "rename") {
                    QDir().rename(root, root + ".pulled");
                    QDir().mkpath(root);
                }
            };
        } else if (scenario == "longer" || scenario == "longer, whole digest") {
            const QByteArray record = body(5000, 6);
            served = record + "tail";
            rig.server.serve("/f0", served, 200, AudioServer::NoLength);
            rig.add(0, record.size(), scenario == "longer" ? QString() : TestFiles::md5(served));
        } else if (scenario.startsWith("shorter")) {
            // The first million bytes of a five-million-byte file, with a
            // matching length: the window lies inside what came.
            const QByteArray whole = body(5000000, 7);
            served = whole.left(1000000);
            rig.server.serve("/f0", served);
            const QString md5 = scenario == "shorter, whole digest" ? TestFiles::md5(served)
                : scenario == "shorter, other whole digest"         ? TestFiles::md5(whole)
                                                                    : QString();
            rig.add(0, whole.size(), md5, windowMd5(whole));
        } else if (scenario == "exit during a download") {
            served = body(200000, 8);
            rig.server.serve("/f0", served, 200, AudioServer::Hold, 50000);
            rig.add(0, served.size(), TestFiles::md5(served));
        } else if (scenario == "exit while behind") {
            // A slow box: each part takes a while to write.
            served = body(24 * MiB, 9);
            rig.server.serve("/f0", served);
            rig.add(0, served.size(), TestFiles::md5(served));
            rig.onStage = [&slowParts](const QString &stage, const QString &) {
                if (stage == "written") {
                    ++slowParts;
                    QThread::msleep(300);
                }
            };
        } else if (scenario == "error body") {
            // An error page whose body never ends: nothing of it is needed.
            rig.server.serve("/f0", body(100000, 12), 500, AudioServer::Hold, 10);
            rig.add(0, 5000, TestFiles::md5(body(5000, 12)));
        } else if (scenario == "interrupt while silent") {
            served = body(200000, 13);
            rig.server.serve("/f0", served, 200, AudioServer::Hold, 1000);
            rig.add(0, served.size(), TestFiles::md5(served));
        } else if (scenario == "long flush") {
            // S0's flush takes longer than the timeout; meanwhile S1 fills
            // the writer's buffer and its reading pauses. The server was
            // never silent while read.
            served = body(5000, 14);
            const QByteArray second = body(24 * MiB, 15);
            rig.server.serve("/f0", served);
            rig.server.serve("/f1", second);
            rig.add(0, served.size(), TestFiles::md5(served));
            rig.add(1, second.size(), TestFiles::md5(second));
            rig.queue.setTransferTimeout(1000);
            rig.holdStage = "rename";
            rig.holding = true;
        } else if (scenario == "box full") {
            // A box of 1 MiB; S0's body stalls after 2 MiB, S1 waits.
            QVERIFY(rig.mountFull(1));
            QVERIFY(TestFiles::put(rig.target(0), oldBytes));
            served = body(3 * MiB, 16);
            rig.server.serve("/f0", served, 200, AudioServer::Hold, int(2 * MiB));
            rig.server.serve("/f1", body(5000, 17));
            rig.add(0, served.size(), TestFiles::md5(served));
            rig.add(1, 5000, TestFiles::md5(body(5000, 17)));
        } else {
            QFAIL("unknown scenario");
        }

        rig.queue.process();

        if (scenario == "refused after finished" || scenario == "refused while behind") {
            QTRY_VERIFY(rig.held);
            QTest::qWait(1500);
            rig.holding = false;
        } else if (scenario == "interrupt during a write") {
            QTRY_VERIFY(rig.held);
            QTRY_COMPARE(rig.server.heldCount(), 1);
            rig.queue.interrupt();
            QTest::qWait(100);
            rig.holding = false;
        } else if (scenario == "interrupt while silent") {
            QTRY_COMPARE(rig.server.heldCount(), 1);
            QTRY_VERIFY(QFile::exists(rig.target(0) + WriteFileThread::tempSuffix));
            rig.queue.interrupt();
        } else if (scenario == "long flush") {
            QTRY_VERIFY(rig.held);
            // Three times the timeout with S1's reading paused.
            QTRY_VERIFY(rig.server.requested().contains("/f1"));
            QTest::qWait(3000);
            rig.holding = false;
        }

        if (end == "exit") {
            if (scenario == "exit during a download")
                QTRY_COMPARE(rig.server.heldCount(), 1);
            else
                QTRY_VERIFY(slowParts > 0);
            QTRY_VERIFY(QFile::exists(rig.target(0) + WriteFileThread::tempSuffix));
            // What main() does once the event loop has ended.
            QElapsedTimer timer;
            timer.start();
            {
                // A hang on the main thread could not be reported otherwise.
                TimeLimit watchdog(
                    10000, [] { qFatal("the end of the program still waits after 10000 ms"); });
                rig.wiring.waitForThreads();
            }
            QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
            QVERIFY(!rig.writer.isRunning());
        } else {
            // Ends while a stalled body is still held: nothing waits for it.
            QTRY_VERIFY_WITH_TIMEOUT(rig.ends() > 0, 15000);
            // Exactly once: nothing more comes from late reports.
            QTest::qWait(300);
            QCOMPARE(rig.completed.count(), end == "completed" ? 1 : 0);
            QCOMPARE(rig.interrupted.count(), end == "interrupted" ? 1 : 0);
            QCOMPARE(rig.queue.failedCount(), failed);
            rig.writer.wait();
        }

        if (holds == "new")
            QCOMPARE(TestFiles::readAll(rig.target(0)), served);
        else if (holds == "old")
            QCOMPARE(TestFiles::readAll(rig.target(0)), oldBytes);
        if (scenario == "swapped during a rename") {
            QVERIFY(rig.queue.boxWentAway());
            QCOMPARE(TestFiles::filesBelow(rig.root), QStringList());
            QCOMPARE(TestFiles::filesBelow(rig.root + ".pulled"), QStringList{"S0.SMP"});
            QCOMPARE(TestFiles::readAll(rig.root + ".pulled/S0.SMP"), oldBytes);
        }
        if (scenario == "interrupt during a write")
            QCOMPARE(TestFiles::readAll(rig.target(1)), QByteArray("<missing>"));
        if (scenario == "box full") {
            // Nothing more is fetched once the box is full, and the run says so.
            QCOMPARE(rig.server.requested(), QStringList{"/f0"});
            QVERIFY(rig.queue.boxFull());
            QVERIFY(!rig.queue.boxWentAway());
        }
        if (scenario == "long flush")
            QCOMPARE(TestFiles::readAll(rig.target(1)), body(24 * MiB, 15));
        // Whatever happened, no temporary file stays behind.
        for (const QString &name : TestFiles::filesBelow(rig.root))
            QVERIFY2(!name.endsWith(WriteFileThread::tempSuffix), qPrintable(name));
    }

    void theDownloadGoesOnWhileTheWindowIsBusy()
    {
        FABLEMOOR_TIMING_TEST();
        // A server on a thread of its own, so that it serves while this
        // thread is busy: one answer, sent with blocking writes.
        const QByteArray served = body(64 * MiB, 11);
        std::atomic<quint16> port{0};
        std::thread server([&served, &port] {
            QTcpServer listener;
            listener.listen(QHostAddress::LocalHost);
            port = listener.serverPort();
            if (!listener.waitForNewConnection(30000))
                return;
            QTcpSocket *socket = listener.nextPendingConnection();
            while (!socket->readAll().contains("\r\n\r\n") && socket->waitForReadyRead(10000)) { }
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(served.size()) + "\r\n\r\n");
            // About 40 MB/s: the body takes more than a second and a half.
            for (qint64 at = 0; at < served.size(); at += MiB) {
                socket->write(served.mid(int(at), int(MiB)));
                if (!socket->waitForBytesWritten(30000))
                    return;
                QThread::msleep(25);
            }
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(10000);
        });
        QTRY_VERIFY(port != 0);

        QueueRig rig;
        rig.queue.append(DownloadEntry(QString("http://127.0.0.1:%1/big").arg(port), rig.target(0),
                                       TestFiles::md5(served), served.size()));
        rig.queue.process();
        const QString temporary = rig.target(0) + WriteFileThread::tempSuffix;
        QTRY_VERIFY(QFileInfo(temporary).size() > 0);

        // The window's thread busy for a second, handling no event at all.
        const qint64 before = QFileInfo(temporary).size();
        QThread::msleep(1000);
        const qint64 during = QFileInfo(temporary).size() - before;
        // More than the writer's buffer and the network's together: the bytes
        // kept coming without this thread.
        QVERIFY2(during >= 16 * MiB, qPrintable(QString("%1 bytes written").arg(during)));

        QTRY_VERIFY_WITH_TIMEOUT(rig.ends() > 0, 60000);
        server.join();
        QCOMPARE(rig.completed.count(), 1);
        QCOMPARE(TestFiles::readAll(rig.target(0)), served);
    }
};

QTEST_GUILESS_MAIN(TestFileEnds)
#include "tst_fileends.moc"
