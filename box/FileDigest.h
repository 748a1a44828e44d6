#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

class QFile;

// The digest that tells whether a file on the box is the one the service
// announced: MD5 of the whole file, or of a fixed window of long files.
class FileDigest
{
public:
    // Files announced at this size or more are checked by their window.
    static constexpr int fastThreshold = 0x60000;
    // The window covers the bytes [fastOffset, fastThreshold).
    static constexpr int fastOffset = 0x40000;

    // Whether a file announced at this size is checked by its window.
    static bool isFast(qint64 announcedSize) { return announcedSize >= fastThreshold; }

    // MD5 of the whole file; empty when it cannot be opened, or when stop
    // (checked between reads) was set before the end.
    static QByteArray full(const QString &path, qint64 *size = nullptr,
                           const std::atomic_bool *stop = nullptr);
    // MD5 of the window's bytes that the file has; empty when it cannot be
    // opened.
    static QByteArray fast(const QString &path, qint64 *size = nullptr);
    // The whole-file or window digest of an opened file; *size is its size.
    // limit (>= 0): a whole-file digest reads at most that many bytes, and
    // *read gets how many it read.
    static QByteArray ofOpened(QFile &file, bool fast, qint64 *size, qint64 limit = -1,
                               qint64 *read = nullptr);
    static QByteArray ofPath(const QString &path, bool fast, qint64 *size, qint64 limit = -1,
                             qint64 *read = nullptr);
};
