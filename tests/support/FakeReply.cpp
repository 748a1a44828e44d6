/*
 * Hands out m_body once through readData, advancing m_pos. For example, with a 10-byte body and
 * m_pos at 6, a read of 8 returns 4 and the next read returns 0.
 */
#include "tests/support/FakeReply.h"

#include <cstring>

FakeReply::FakeReply(const QByteArray &body) : m_body(body)
{
    setOpenMode(QIODevice::ReadOnly | QIODevice::Unbuffered);
    setFinished(true);
}

qint64 FakeReply::bytesAvailable() const
{
    return m_body.size() - m_pos + QIODevice::bytesAvailable();
}

qint64 FakeReply::readData(char *data, qint64 maxSize)
{
    const qint64 n = qMin<qint64>(maxSize, m_body.size() - m_pos);
    memcpy(data, m_body.constData() + m_pos, size_t(n));
    m_pos += n;
    return n;
}
