/*
 * Keeps a queue of open descriptors, one per hinted file, each given read-ahead advice for the
 * bytes its digest will read. digest() closes the descriptors whose index has passed and reads
 * through the one matching its index; with no match it opens the path anew. Where posix_fadvise is
 * not used, hints do nothing and every digest goes by path.
 */
#include "box/HintedReads.h"

#include "box/FileDigest.h"

#include <QFile>

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
#include <fcntl.h>
#include <unistd.h>
#define FABLEMOOR_HAVE_FADVISE 1
#endif

HintedReads::~HintedReads()
{
#ifdef FABLEMOOR_HAVE_FADVISE
    for (const Hinted &h : m_ring)
        ::close(h.fd);
#endif
}

void HintedReads::hint(std::size_t index, const QString &path, qint64 announcedSize)
{
#ifdef FABLEMOOR_HAVE_FADVISE
    // Not blocking: a FIFO in a file's place must not hold the pass.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    // The advice covers just what the digest reads. For a fast file that is the window's 0x20000
    // bytes from fastOffset; otherwise it is the whole file, where length 0 means to the end.
    if (FileDigest::isFast(announcedSize))
        ::posix_fadvise(fd, FileDigest::fastOffset,
                        FileDigest::fastThreshold - FileDigest::fastOffset, POSIX_FADV_WILLNEED);
    else
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    m_ring.push_back({index, fd});
#else
    Q_UNUSED(index)
    Q_UNUSED(path)
    Q_UNUSED(announcedSize)
#endif
}

QByteArray HintedReads::digest(std::size_t index, const QString &path, bool fast, qint64 *size,
                               qint64 limit, qint64 *read)
{
#ifdef FABLEMOOR_HAVE_FADVISE
    // Descriptors hinted for indexes below this one will never be read, so they are closed and
    // dropped here.
    while (!m_ring.empty() && m_ring.front().index < index) {
        ::close(m_ring.front().fd);
        m_ring.pop_front();
    }
    if (!m_ring.empty() && m_ring.front().index == index) {
        const int fd = m_ring.front().fd;
        m_ring.pop_front();
        QFile file;
        // The QFile takes over the descriptor and closes it itself. If it cannot open, the
        // descriptor is closed by hand and the empty digest is returned, as for a file that cannot
        // be opened.
        if (file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                      QFileDevice::AutoCloseHandle))
            return FileDigest::ofOpened(file, fast, size, limit, read);
        ::close(fd);
        return QByteArray();
    }
#else
    Q_UNUSED(index)
#endif
    return FileDigest::ofPath(path, fast, size, limit, read);
}
