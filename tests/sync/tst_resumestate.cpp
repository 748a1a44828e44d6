// What a try after a broken body asks for, and what it makes of the reply.

#include "sync/ResumeState.h"

#include <QtTest>

// Checks ResumeState from two sides: the request a retry sends after part of a body arrived, and
// the verdict on the reply to that request. A state is built with whether resuming is allowed.
// bodyStarts then gives it the body's validators, and setOffset gives it the count of bytes
// received. request() checks the Range and If-Range headers derived from these. judge() checks the
// Append, StartOver or Fail answer given for a status and a Content-Range.
class TestResumeState : public QObject
{
    Q_OBJECT

private slots:
    void request_data()
    {
        QTest::addColumn<bool>("mayResume");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<QByteArray>("lastModified");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QByteArray>("range"); // empty: the whole file
        QTest::addColumn<QByteArray>("ifRange");
        // A fixed Last-Modified value, so rows can expect it back verbatim as If-Range.
        const QByteArray date("Sun, 06 Nov 1994 08:49:37 GMT");
        // With 1048576 bytes received, the retry asks for the rest as "bytes=1048576-", guarded by
        // the strong ETag.
        QTest::newRow("the rest, with the ETag")
            << true << qint64(1048576) << QByteArray("\"abc\"") << date << false
            << QByteArray("bytes=1048576-") << QByteArray("\"abc\"");
        // A weak ETag is not used for If-Range; the Last-Modified date takes its place.
        QTest::newRow("weak ETag: the date") << true << qint64(10) << QByteArray("W/\"abc\"")
                                             << date << false << QByteArray("bytes=10-") << date;
        // Without validators the range is still asked for, with an empty If-Range.
        QTest::newRow("no validators") << true << qint64(10) << QByteArray() << QByteArray()
                                       << false << QByteArray("bytes=10-") << QByteArray();
        // An ETag carrying CR LF and a further header line is not echoed; with no date either,
        // If-Range stays empty.
        QTest::newRow("a header line in the ETag: dropped")
            << true << qint64(10) << QByteArray("\"a\"\r\nX-Evil: 1") << QByteArray() << false
            << QByteArray("bytes=10-") << QByteArray();
        // When resuming is not allowed, a large offset and both validators still give no range.
        QTest::newRow("no whole-file digest: never")
            << false << qint64(1048576) << QByteArray("\"abc\"") << date << false << QByteArray()
            << QByteArray();
        QTest::newRow("nothing received yet") << true << qint64(0) << QByteArray("\"abc\"") << date
                                              << false << QByteArray() << QByteArray();
        // Once refuseRange has been called, the next try fetches the whole file.
        QTest::newRow("after a broken range") << true << qint64(10) << QByteArray("\"abc\"") << date
                                              << true << QByteArray() << QByteArray();
    }
    void request()
    {
        QFETCH(bool, mayResume);
        QFETCH(qint64, offset);
        QFETCH(QByteArray, etag);
        QFETCH(QByteArray, lastModified);
        QFETCH(bool, refused);
        QFETCH(QByteArray, range);
        QFETCH(QByteArray, ifRange);
        ResumeState state(mayResume);
        // bodyStarts must come before setOffset: as aNewBodyStartsAtZero shows, a new body resets
        // the offset to zero.
        state.bodyStarts(etag, lastModified);
        state.setOffset(offset);
        if (refused)
            state.refuseRange();
        QCOMPARE(state.resumes(), !range.isEmpty());
        // Header values matter only when a range is sent at all.
        if (state.resumes()) {
            QCOMPARE(state.rangeHeader(), range);
            QCOMPARE(state.ifRangeHeader(), ifRange);
        }
    }

    void judge_data()
    {
        using A = ResumeState::Answer;
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<int>("answer");
        auto row = [](const char *name, qint64 offset, bool asked, int status,
                      const char *contentRange, A answer) {
            QTest::newRow(name) << offset << asked << status << QByteArray(contentRange)
                                << int(answer);
        };
        // Append needs the range to start exactly at the offset and run to the total minus one:
        // bytes 100 to 999 of 1000.
        row("the rest", 100, true, 206, "bytes 100-999/1000", A::Append);
        row("the rest, size unknown", 100, true, 206, "bytes 100-999/*", A::Append);
        row("the rest, spaces", 100, true, 206, " bytes 100-999/1000 ", A::Append);
        // A plain 200 on a first try, with offset 0 and nothing asked, is the normal whole body.
        row("first try, 200", 0, false, 200, "", A::Append);
        // A 200 reply to a range request carries the whole file, so the part already received is
        // discarded and the download starts over.
        row("range ignored: 200", 100, true, 200, "", A::StartOver);
        row("whole again: 200", 100, false, 200, "", A::StartOver);
        row("starts elsewhere", 100, true, 206, "bytes 101-999/1000", A::Fail);
        row("starts before", 100, true, 206, "bytes 0-999/1000", A::Fail);
        row("stops short of the end", 100, true, 206, "bytes 100-500/1000", A::Fail);
        row("last before first", 100, true, 206, "bytes 100-99/1000", A::Fail);
        // The last byte must be below the total, so byte 1000 of a 1000-byte file is out of
        // bounds.
        row("last past the total", 100, true, 206, "bytes 100-1000/1000", A::Fail);
        row("no Content-Range", 100, true, 206, "", A::Fail);
        row("other unit", 100, true, 206, "items 100-999/1000", A::Fail);
        row("several ranges", 100, true, 206, "bytes 100-199,300-999/1000", A::Fail);
        row("negative", 100, true, 206, "bytes -100-999/1000", A::Fail);
        row("not numbers", 100, true, 206, "bytes a-b/c", A::Fail);
        row("unsatisfied form", 100, true, 206, "bytes */1000", A::Fail);
        // A 206 is refused when no range was requested.
        row("206 never asked for", 0, false, 206, "bytes 0-999/1000", A::Fail);
    }
    void judge()
    {
        QFETCH(qint64, offset);
        QFETCH(bool, asked);
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        QFETCH(int, answer);
        ResumeState state(true);
        state.setOffset(offset);
        QCOMPARE(int(state.judge(status, contentRange, asked)), answer);
    }

    void aNewBodyStartsAtZero()
    {
        ResumeState state(true);
        state.bodyStarts("\"one\"", QByteArray());
        state.setOffset(500);
        // The second body replaces both the offset and the ETag, so If-Range now names "two".
        state.bodyStarts("\"two\"", QByteArray());
        QCOMPARE(state.offset(), qint64(0));
        state.setOffset(20);
        QCOMPARE(state.ifRangeHeader(), QByteArray("\"two\""));
    }
};

QTEST_GUILESS_MAIN(TestResumeState)
#include "tst_resumestate.moc"
