#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>

// Where a broken download stands, so that the next try asks only for the
// rest of the body (Range: bytes=N-, with If-Range) instead of all of it.
//
// A body is only resumed when the whole file's digest will judge it: a
// stitched body that a window digest cannot see must never pass. What comes
// back decides: a 206 whose Content-Range starts exactly where the temporary
// file ends is appended, a 200 (the server ignored the range, or the file
// changed) starts the file over, and anything else is a failed try after
// which the file is only asked for whole.
class ResumeState
{
public:
    // mayResume: the file has a whole-file digest.
    explicit ResumeState(bool mayResume = false) : m_mayResume(mayResume) { }

    // Bytes of the body already in the temporary file.
    qint64 offset() const { return m_offset; }
    void setOffset(qint64 bytes) { m_offset = std::max<qint64>(bytes, 0); }

    // A body begins from its first byte: its validators are the ones a
    // resumed request names.
    void bodyStarts(const QByteArray &etag, const QByteArray &lastModified);

    // Whether the next try asks for the rest only.
    bool resumes() const { return m_mayResume && m_offset > 0 && !m_rangeRefused; }
    // "bytes=N-".
    QByteArray rangeHeader() const;
    // The body's strong ETag, else its Last-Modified, else empty (a weak
    // ETag may not be used with a range).
    QByteArray ifRangeHeader() const;

    enum class Answer {
        Append, // the reply's body continues the temporary file
        StartOver, // the reply's body is the whole file: the temporary starts over
        Fail, // the reply is a failed try; nothing of it is kept
    };
    // What to do with a 2xx reply of a try that asked for a range (asked) or
    // not.
    Answer judge(int httpStatus, const QByteArray &contentRange, bool asked) const;
    // A reply broke the range: later tries ask for the whole file.
    void refuseRange() { m_rangeRefused = true; }

    // "bytes FIRST-LAST/TOTAL" (TOTAL may be "*": -1).
    static bool parseContentRange(const QByteArray &value, qint64 *first, qint64 *last,
                                  qint64 *total);

private:
    bool m_mayResume = false;
    bool m_rangeRefused = false;
    qint64 m_offset = 0;
    QByteArray m_etag;
    QByteArray m_lastModified;
};
