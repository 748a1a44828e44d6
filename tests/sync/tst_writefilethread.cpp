/*
 * Runs WriteFileThread against real temporary folders and checks what it leaves on disk. In each
 * case a writer gets a box root, a target path, a body and an expected MD5, runs once the way the
 * queue runs it, and is judged by its verdict, the target's bytes afterwards, and whether any file
 * with the temporary suffix, or any file outside the box, remains. Other cases cover: leftovers
 * from an interrupted run, a box removed after it was set, a file begun through the streaming
 * calls right after start(), bodies handed over in pieces with restarts and judged by the full or
 * the window digest, and twenty runs in a row on one writer.
 */
#include "box/FileDigest.h"
#include "sync/WriteFileThread.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Each private slot is a test, and each slot ending in _data supplies the rows for the slot of the
// same name without it.
class TestWriteFileThread : public QObject
{
    Q_OBJECT

    // size bytes that differ from one offset to the next and with seed.
    static QByteArray pattern(int size, char seed)
    {
        // Every byte is set by the loop below, so zero-filling is skipped.
        QByteArray bytes(size, Qt::Uninitialized);
        // Without the i / 4096 term the values would repeat every 256 bytes. That term adds one
        // per 4096-byte block: byte 0 is seed, and byte 4096 is seed + 28672 + 1, which is seed +
        // 1 modulo 256 because 28672 is 112 × 256. So two blocks never match, and a piece placed
        // at the wrong offset changes the digest.
        for (int i = 0; i < size; ++i)
            bytes[i] = char(seed + i * 7 + i / 4096);
        return bytes;
    }

    // One run of the writer, as the queue does it; returns its verdict.
    bool runOnce(WriteFileThread &writer)
    {
        // The spy exists before start(), so a report sent before wait() begins is still counted.
        QSignalSpy done(&writer, &WriteFileThread::writeFileComplete);
        writer.start();
        // One run must report exactly once within 20 s; otherwise the run counts as failed without
        // reading the writer's result.
        if (!done.wait(20000) || done.count() != 1)
            return false;
        // The report can arrive while the thread is still ending. Waiting here lets the result be
        // read from a finished thread, and lets the next start() begin a new run.
        writer.wait();
        return writer.lastWriteSucceeded();
    }

private slots:
    void write_data()
    {
        // setup: "file:<rel>=<content>", "dir:<rel>", "link:<rel>" (to a folder outside the box)
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<bool>("useRoot");
        // An empty target becomes an empty path, which the writer gets as it is.
        QTest::addColumn<QString>("target"); // relative to the box; empty: empty path
        QTest::addColumn<QByteArray>("data");
        // Any value other than "ok" is passed unchanged. Rows with an empty digest expect success,
        // so an empty digest imposes no check here.
        QTest::addColumn<QString>("expectedMd5"); // "ok": the body's own digest
        QTest::addColumn<bool>("succeeds");
        // Rows whose target must not exist afterwards give "<missing>", which is compared with
        // what TestFiles::readAll returns for that path.
        QTest::addColumn<QByteArray>("afterwards"); // content of target afterwards

        const QByteArray body = "new contents";
        QTest::newRow("new file") << QStringList() << true << "A/B.SMP" << body << "ok" << true
                                  << body;
        // The old content is 25 bytes and the new one is 5. The file must hold just "short", not
        // "short" followed by the old tail.
        QTest::newRow("shorter over longer leaves only the new bytes")
            << QStringList{"file:A/B.SMP=a much longer old content"} << true << "A/B.SMP"
            << QByteArray("short") << "" << true << QByteArray("short");
        QTest::newRow("empty body empties the file")
            << QStringList{"file:A/B.SMP=old"} << true << "A/B.SMP" << QByteArray() << "" << true
            << QByteArray();
        QTest::newRow("missing folders are created inside the box")
            << QStringList() << true << "X/Y/Z.SMP" << body << "" << true << body;
        // With an empty box root, the writer creates no folder X, so the write fails and nothing
        // appears.
        QTest::newRow("without a box root the folder must exist")
            << QStringList() << false << "X/Z.SMP" << body << "" << false
            << QByteArray("<missing>");
        QTest::newRow("without a box root an existing folder is written")
            << QStringList{"dir:X"} << false << "X/Z.SMP" << body << "" << true << body;
        // The digest comparison ignores case.
        QTest::newRow("digest in upper case matches")
            << QStringList{"file:A/B.SMP=old"} << true << "A/B.SMP" << body
            << TestFiles::md5(body).toUpper() << true << body;
        // The new bytes never take the old file's place, so "old" stays.
        QTest::newRow("wrong digest keeps the old file")
            << QStringList{"file:A/B.SMP=old"} << true << "A/B.SMP" << body
            << TestFiles::md5("something else") << false << QByteArray("old");
        // F is a plain file, so no folder F can be made to hold B.SMP.
        QTest::newRow("folder part is a file") << QStringList{"file:F=plain"} << true << "F/B.SMP"
                                               << body << "" << false << QByteArray("<missing>");
        // D.SMP is a folder with a child. The write fails, and the check afterwards confirms that
        // D.SMP/inner still exists.
        QTest::newRow("target is a folder") << QStringList{"dir:D.SMP/inner"} << true << "D.SMP"
                                            << body << "" << false << QByteArray("<missing>");
        // A is a symbolic link to the outside folder. Writing through it must fail, and the
        // outside folder must stay empty.
        QTest::newRow("folder is a link out of the box")
            << QStringList{"link:A"} << true << "A/B.SMP" << body << "" << false
            << QByteArray("<missing>");
        // The path cleans to top/escaped.SMP, beside the box. The write must fail and create
        // nothing there.
        QTest::newRow("path leaving the box") << QStringList() << true << "../escaped.SMP" << body
                                              << "" << false << QByteArray("<missing>");
        // Its temporary file must fit where the file itself fits.
        QTest::newRow("a 245-character segment")
            << QStringList() << true << "A/" + QString(245, 'x') + ".SMP" << body << "ok" << true
            << body;
        // The empty path is handed to the writer, which reports success. The content check is
        // skipped for this row.
        QTest::newRow("empty path writes nothing and succeeds")
            << QStringList() << true << "" << body << "" << true << QByteArray("<missing>");
    }

    void write()
    {
        QFETCH(QStringList, setup);
        QFETCH(bool, useRoot);
        QFETCH(QString, target);
        QFETCH(QByteArray, data);
        QFETCH(QString, expectedMd5);
        QFETCH(bool, succeeds);
        QFETCH(QByteArray, afterwards);

        // The box and the outside folder sit side by side under one temporary folder, so links and
        // ".." escapes land where the checks below look.
        QTemporaryDir top;
        QVERIFY(top.isValid());
        const QString box = top.filePath("box");
        const QString outside = top.filePath("outside");
        QVERIFY(QDir().mkpath(box));
        QVERIFY(QDir().mkpath(outside));
        for (const QString &step : setup) {
            // The kind is the text before the first colon, and the rest keeps everything after it.
            // For example, "file:A/B.SMP=old" gives kind "file", rest "A/B.SMP=old", path
            // "A/B.SMP" and content "old".
            const QString kind = step.section(':', 0, 0);
            const QString rest = step.section(':', 1);
            if (kind == "file")
                QVERIFY(TestFiles::put(box + '/' + rest.section('=', 0, 0),
                                       rest.section('=', 1).toUtf8()));
            else if (kind == "dir")
                QVERIFY(QDir().mkpath(box + '/' + rest));
            else if (kind == "link")
                QVERIFY(QFile::link(outside, box + '/' + rest));
        }
        // This snapshot of every file is taken before the run. A failed run must leave exactly the
        // same listing, built by the same expression.
        const QStringList before =
            TestFiles::filesBelow(outside) + TestFiles::filesBelow(top.path());

        WriteFileThread writer;
        // An empty string means the writer has no box root.
        writer.setBoxRoot(useRoot ? box : QString());
        // The path is not cleaned, so "../escaped.SMP" reaches the writer as written.
        const QString path = target.isEmpty() ? QString() : box + '/' + target;
        writer.setData(path, data);
        // "ok" is replaced by the digest of this row's body.
        writer.setExpectedMd5(expectedMd5 == "ok" ? TestFiles::md5(data) : expectedMd5);

        QCOMPARE(runOnce(writer), succeeds);
        if (!target.isEmpty()) {
            // The path is cleaned only for reading back, so ".." resolves to the place the writer
            // would have reached.
            const QString resolved = QDir::cleanPath(path);
            // Only the row whose target is a folder takes this branch.
            if (QFileInfo(resolved).isDir())
                QVERIFY(QFileInfo(resolved + "/inner").isDir());
            else
                QCOMPARE(TestFiles::readAll(resolved), afterwards);
        }
        // Nothing reached the folder outside the box; no temporary file stays.
        QVERIFY(TestFiles::filesBelow(outside).isEmpty());
        // This check covers the box and the outside folder alike.
        for (const QString &f : TestFiles::filesBelow(top.path()))
            QVERIFY2(!f.endsWith(WriteFileThread::tempSuffix), qPrintable(f));
        // A failed run must leave the file listing exactly as it was.
        if (!succeeds)
            QCOMPARE(TestFiles::filesBelow(outside) + TestFiles::filesBelow(top.path()), before);
    }

    void leftoversOfAnInterruptedRunAreRemoved()
    {
        QTemporaryDir box;
        // There are two temporaries in the target's folder A and one in another folder.
        QVERIFY(TestFiles::put(box.filePath("A/B.SMP") + WriteFileThread::tempSuffix, "half"));
        QVERIFY(TestFiles::put(box.filePath("A/C.SMP") + WriteFileThread::tempSuffix, "half"));
        QVERIFY(TestFiles::put(box.filePath("A/keep.txt"), "mine"));
        QVERIFY(TestFiles::put(box.filePath("Other/D.SMP") + WriteFileThread::tempSuffix, "half"));

        WriteFileThread writer;
        writer.setBoxRoot(box.path());
        writer.setData(box.filePath("A/B.SMP"), "whole");
        // The run writes A/B.SMP and clears leftovers as part of it.
        QVERIFY(runOnce(writer));

        // Both temporaries in A are gone and keep.txt stays. The temporary in Other remains, so
        // only the target's own folder is cleared.
        QCOMPARE(
            TestFiles::filesBelow(box.path()),
            QStringList({"A/B.SMP", "A/keep.txt", "Other/D.SMP" + WriteFileThread::tempSuffix}));
        QCOMPARE(TestFiles::readAll(box.filePath("A/B.SMP")), QByteArray("whole"));
    }

    void aBoxThatWentAwayGetsNothing()
    {
        QTemporaryDir top;
        const QString box = top.filePath("box");
        QVERIFY(QDir().mkpath(box));
        WriteFileThread writer;
        writer.setBoxRoot(box);
        // The box disappears after setBoxRoot but before the data is set and the run starts.
        QVERIFY(QDir(box).removeRecursively());

        writer.setData(box + "/A/B.SMP", "data");
        QVERIFY(!runOnce(writer));
        // The failed run did not create the box again.
        QVERIFY(!QFileInfo::exists(box));
    }

    // The queue also starts the thread through its start() slot. A file
    // begun right then, while the thread that last ran has left, is still
    // written: beginning it never waits for a thread that waits for it.
    void fileBegunRightAfterTheStartSlot()
    {
        QTemporaryDir box;
        WriteFileThread writer;
        writer.setBoxRoot(box.path());
        // Forty rounds give the start-then-begin race many chances to show up.
        for (int round = 0; round < 40; ++round) {
            const QString path = box.filePath(QStringLiteral("A/%1.SMP").arg(round));
            const QByteArray body = "round " + QByteArray::number(round);
            quint64 file = 0;
            // Both calls run on another thread, back to back, as the queue makes them. The id goes
            // into a captured local that is read only after that thread has ended.
            QThread *beginner = QThread::create([&] {
                writer.start();
                file = writer.beginFile(path, TestFiles::md5(body), QString());
            });
            beginner->start();
            // A deadlock between start() and beginFile would show up here as a 10 s timeout.
            const bool begun = beginner->wait(10000);
            if (!begun)
                writer.dropAll(); // lets both threads return
            beginner->wait();
            delete beginner;
            // This is checked only after the helper thread has been joined and deleted, so a
            // failed round leaves no thread behind that uses this frame's locals.
            QVERIFY2(begun, qPrintable(QStringLiteral("round %1").arg(round)));

            QSignalSpy done(&writer, &WriteFileThread::writeFileComplete);
            writer.appendData(file, body);
            // The file is ended with true, after its body is complete, and the reported result
            // must say it was written.
            writer.endFile(file, true);
            QVERIFY(done.wait(10000));
            QVERIFY(writer.takeResult().written);
            QVERIFY(writer.wait(10000));
            QCOMPARE(TestFiles::readAll(path), body);
        }
    }

    // A streamed body is judged by the digests of what was handed over
    // since its last restart, in whatever pieces it came.
    void streamedBody_data()
    {
        QTest::addColumn<QByteArrayList>("steps"); // pieces; "<restart>" starts the body over
        QTest::addColumn<QString>("digest"); // "full" or "window": which one is announced
        QTest::addColumn<QByteArray>("announced"); // the body whose digest is announced
        QTest::addColumn<bool>("written");

        // 0x70000 is 458752 bytes, and the other body differs only by its seed.
        const QByteArray body = pattern(0x70000, 'a');
        const QByteArray other = pattern(0x70000, 'q');
        // third is 152917, so the last piece holds the remaining 152918 bytes.
        const int third = body.size() / 3;
        const QByteArrayList inThirds{body.left(third), body.mid(third, third),
                                      body.mid(2 * third)};
        // Pieces that end inside the fast-digest window and past it.
        const QByteArrayList acrossWindow{body.left(0x50001), body.mid(0x50001, 0x10000),
                                          body.mid(0x60001)};
        QTest::newRow("in pieces") << inThirds << "full" << body << true;
        QTest::newRow("in pieces, wrong digest") << inThirds << "full" << other << false;
        // Other's first 0x50000 bytes come before the restart, and only the body after it must
        // count.
        QTest::newRow("restarted: only the new body counts")
            << (QByteArrayList{other.left(0x50000), "<restart>"} + inThirds) << "full" << body
            << true;
        // Other's whole body comes before the restart. Its digest is announced, but the body after
        // the restart is what gets judged.
        QTest::newRow("restarted: the first body's digest no longer matches")
            << (QByteArrayList{other, "<restart>"} + inThirds) << "full" << other << false;
        QTest::newRow("window digest, pieces across the window")
            << acrossWindow << "window" << body << true;
        QTest::newRow("window digest, restarted inside the window")
            << (QByteArrayList{other.left(0x48000), "<restart>"} + acrossWindow) << "window" << body
            << true;
        // The two patterns differ in every byte, so their window digests differ too.
        QTest::newRow("window digest of another body")
            << acrossWindow << "window" << other << false;
    }

    void streamedBody()
    {
        QFETCH(QByteArrayList, steps);
        QFETCH(QString, digest);
        QFETCH(QByteArray, announced);
        QFETCH(bool, written);

        QTemporaryDir box;
        const QString path = box.filePath(QStringLiteral("A/B.SMP"));
        // "old" must survive any body that is not written.
        QVERIFY(TestFiles::put(path, "old"));
        WriteFileThread writer;
        writer.setBoxRoot(box.path());
        QSignalSpy done(&writer, &WriteFileThread::writeFileComplete);
        // This is the MD5 of the announced body from FileDigest::fastOffset up to
        // FileDigest::fastThreshold, and it is used for the window rows.
        const QString window = TestFiles::md5(announced.mid(
            FileDigest::fastOffset, FileDigest::fastThreshold - FileDigest::fastOffset));
        // Full rows announce only the whole-body digest. Window rows pass an empty full digest and
        // the window digest as the third argument.
        const quint64 file = digest == "full" ? writer.beginFile(path, TestFiles::md5(announced))
                                              : writer.beginFile(path, QString(), window);
        for (const QByteArray &step : steps) {
            if (step == "<restart>")
                writer.restartFile(file);
            else
                writer.appendData(file, step);
        }
        writer.endFile(file, true);
        // This says no further file follows, before the report is awaited and the thread is
        // joined.
        writer.noFileComing();
        QVERIFY(done.wait(20000));
        QCOMPARE(writer.takeResult().written, written);
        QVERIFY(writer.wait(10000));
        // The expected content is the pieces after the last "<restart>". lastIndexOf gives -1 when
        // there is none, so all pieces count. For {other, "<restart>", a, b, c}, the index 1 gives
        // mid(2), which is a, b and c joined.
        QCOMPARE(TestFiles::readAll(path),
                 written ? steps.mid(steps.lastIndexOf("<restart>") + 1).join()
                         : QByteArray("old"));
        for (const QString &f : TestFiles::filesBelow(box.path()))
            QVERIFY2(!f.endsWith(WriteFileThread::tempSuffix), qPrintable(f));
    }

    void runsBackToBack()
    {
        // The writer is started again as soon as it reported, as the queue does.
        QTemporaryDir box;
        WriteFileThread writer;
        writer.setBoxRoot(box.path());
        // Each round writes a new file name, so all twenty must remain.
        for (int i = 0; i < 20; ++i) {
            writer.setData(box.filePath(QString("F%1.SMP").arg(i)), QByteArray::number(i));
            QVERIFY(runOnce(writer));
        }
        QCOMPARE(TestFiles::filesBelow(box.path()).size(), 20);
    }
};

// The tests run under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestWriteFileThread)
#include "tst_writefilethread.moc"
