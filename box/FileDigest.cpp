#include "box/FileDigest.h"

#include "box/Md5.h"

#include <QFile>
#include <algorithm>

namespace {

// Large reads straight from the file (no buffering in between); the digest
// does not depend on the read size.
constexpr qint64 chunkSize = 64 * 1024;

// length < 0: to the end. read, when given, gets the bytes read. Empty
// when stop was set before the end.
QByteArray digestOf(QFile &file, qint64 length, qint64 *read = nullptr,
                    const std::atomic_bool *stop = nullptr)
{
    Md5 hash;
    QByteArray chunk(int(chunkSize), Qt::Uninitialized);
    qint64 left = length;
    qint64 total = 0;
    while (left != 0) {
        if (stop && *stop)
            return QByteArray();
        const qint64 want = left < 0 ? chunkSize : std::min(left, chunkSize);
        const qint64 got = file.read(chunk.data(), want);
        if (got <= 0)
            break;
        hash.addData(chunk.constData(), got);
        total += got;
        if (left > 0)
            left -= got;
    }
    if (read)
        *read = total;
    return hash.result();
}

} // namespace

QByteArray FileDigest::ofOpened(QFile &file, bool fast, qint64 *size, qint64 limit, qint64 *read)
{
    if (size)
        *size = file.size();
    if (!fast)
        return digestOf(file, limit, read);
    // Only the window is hashed; what lies before it need not be read.
    // Reading past the end yields nothing, as a seek beyond it does.
    if (file.size() <= fastOffset || !file.seek(fastOffset))
        return Md5::hash(QByteArray());
    return digestOf(file, fastThreshold - fastOffset);
}

QByteArray FileDigest::ofPath(const QString &path, bool fast, qint64 *size, qint64 limit,
                              qint64 *read)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QByteArray();
    return ofOpened(file, fast, size, limit, read);
}

QByteArray FileDigest::full(const QString &path, qint64 *size, const std::atomic_bool *stop)
{
    if (!stop)
        return ofPath(path, false, size);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QByteArray();
    if (size)
        *size = file.size();
    return digestOf(file, -1, nullptr, stop);
}

QByteArray FileDigest::fast(const QString &path, qint64 *size)
{
    return ofPath(path, true, size);
}
