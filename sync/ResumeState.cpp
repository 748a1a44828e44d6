/*
 * Keeps where a broken body stands and decides what a try's reply means for it. bodyStarts() sets
 * the offset back to zero and keeps the reply's validators only when they pass safeHeaderValue(),
 * so the If-Range header never carries a line break. judge() compares a 2xx reply against the
 * offset, reading Content-Range through parseContentRange(), which uses readCount() for each of
 * its numbers.
 */
#include "sync/ResumeState.h"

#include <QList>

namespace {

// A non-negative decimal number of digits only.
bool readCount(const QByteArray &text, qint64 *value)
{
    // At most 18 digits, so toLongLong() cannot overflow a qint64, whose largest value has 19.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    *value = text.toLongLong();
    return true;
}

// Header values go back on the wire: nothing that could end a header line.
bool safeHeaderValue(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > 1024)
        return false;
    for (char c : value)
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

} // namespace

void ResumeState::bodyStarts(const QByteArray &etag, const QByteArray &lastModified)
{
    m_offset = 0;
    // A value that fails the check is stored empty, so ifRangeHeader() falls back to the other
    // validator or to nothing.
    m_etag = safeHeaderValue(etag.trimmed()) ? etag.trimmed() : QByteArray();
    m_lastModified =
        safeHeaderValue(lastModified.trimmed()) ? lastModified.trimmed() : QByteArray();
}

QByteArray ResumeState::rangeHeader() const
{
    return "bytes=" + QByteArray::number(m_offset) + '-';
}

QByteArray ResumeState::ifRangeHeader() const
{
    if (!m_etag.isEmpty() && !m_etag.startsWith("W/"))
        return m_etag;
    return m_lastModified;
}

ResumeState::Answer ResumeState::judge(int httpStatus, const QByteArray &contentRange,
                                       bool asked) const
{
    // A reply other than 206 holds the whole file: bytes already kept are dropped (StartOver), and
    // with offset 0 the body simply fills the empty temporary file.
    if (httpStatus != 206)
        return m_offset > 0 ? Answer::StartOver : Answer::Append;
    // A 206 to a request that asked for no range cannot be placed.
    if (!asked)
        return Answer::Fail;
    qint64 first = 0, last = 0, total = 0;
    if (!parseContentRange(contentRange, &first, &last, &total))
        return Answer::Fail;
    // Exactly the rest: from the temporary file's end to the file's end.
    if (first != m_offset || (total >= 0 && last != total - 1))
        return Answer::Fail;
    return Answer::Append;
}

bool ResumeState::parseContentRange(const QByteArray &value, qint64 *first, qint64 *last,
                                    qint64 *total)
{
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes "))
        return false;
    // "bytes 1000-4999/5000" leaves "1000-4999/5000", which splits into "1000-4999" and "5000".
    const QList<QByteArray> rangeAndTotal = text.mid(6).trimmed().split('/');
    if (rangeAndTotal.size() != 2)
        return false;
    const QList<QByteArray> ends = rangeAndTotal.at(0).split('-');
    if (ends.size() != 2 || !readCount(ends.at(0), first) || !readCount(ends.at(1), last) ||
        *last < *first)
        return false;
    if (rangeAndTotal.at(1) == "*") {
        *total = -1;
        return true;
    }
    return readCount(rangeAndTotal.at(1), total) && *last < *total;
}
