#include "sync/VerifyQueue.h"

#include "sync/DownloadEntry.h"
#include "sync/Md5.h"
#include "sync/Queue.h"
#include "sync/SyncLogging.h"
#include "sync/TemporarySweep.h"

#include <QFile>
#include <algorithm>
#include <deque>

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
#include <fcntl.h>
#include <unistd.h>
#define FABLEMOOR_HAVE_FADVISE 1
#endif

namespace {

// Large reads straight from the file (no buffering in between); the digest
// does not depend on the read size.
constexpr qint64 chunkSize = 64 * 1024;

// length < 0: to the end. read, when given, gets the bytes read.
QByteArray digestOf(QFile &file, qint64 length, qint64 *read = nullptr)
{
    Md5 hash;
    QByteArray chunk(int(chunkSize), Qt::Uninitialized);
    qint64 left = length;
    qint64 total = 0;
    while (left != 0) {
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

// How many files ahead of the one being hashed are asked for.
constexpr std::size_t readAhead = 16;

// The digest that decides whether the opened file is the announced one.
// limit (>= 0): a whole-file digest reads at most that many bytes, and read
// gets how many it read.
QByteArray digestOpened(QFile &file, bool fast, qint64 *size, qint64 limit = -1,
                        qint64 *read = nullptr)
{
    if (size)
        *size = file.size();
    if (!fast)
        return digestOf(file, limit, read);
    // Only the window is hashed; what lies before it need not be read.
    // Reading past the end yields nothing, as a seek beyond it does.
    if (file.size() <= VerifyQueue::fastDigestOffset || !file.seek(VerifyQueue::fastDigestOffset))
        return Md5::hash(QByteArray());
    return digestOf(file, VerifyQueue::fastDigestThreshold - VerifyQueue::fastDigestOffset);
}

QByteArray digestOfPath(const QString &path, bool fast, qint64 *size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QByteArray();
    return digestOpened(file, fast, size);
}

// The files asked for ahead of the one being hashed, each kept open from
// its hint to its check: a cold box has several reads in flight instead of
// one after the other, and the check reads through the very descriptor that
// was hinted. (Opening the file again would cost another lookup, and a FUSE
// file system such as a FAT driver drops the file's cached pages on every
// open, so the hinted bytes would be read twice.) Where the system takes no
// such hint, the files are simply read in turn.
class HintedFiles
{
public:
    HintedFiles() = default;
    HintedFiles(const HintedFiles &) = delete;
    HintedFiles &operator=(const HintedFiles &) = delete;
    ~HintedFiles()
    {
#ifdef FABLEMOOR_HAVE_FADVISE
        for (const Hinted &h : m_ring)
            ::close(h.fd);
#endif
    }

    void hint(std::size_t index, const AudioFileItem &item)
    {
#ifdef FABLEMOOR_HAVE_FADVISE
        // Not blocking: a FIFO in a file's place must not hold the pass.
        const int fd =
            ::open(QFile::encodeName(item.filePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        if (item.fileSize >= VerifyQueue::fastDigestThreshold)
            ::posix_fadvise(fd, VerifyQueue::fastDigestOffset,
                            VerifyQueue::fastDigestThreshold - VerifyQueue::fastDigestOffset,
                            POSIX_FADV_WILLNEED);
        else
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
        m_ring.push_back({index, fd});
#else
        Q_UNUSED(index)
        Q_UNUSED(item)
#endif
    }

    // The digest of item (the index-th), through its hinted descriptor when
    // it has one.
    QByteArray digest(std::size_t index, const AudioFileItem &item, bool fast, qint64 *size,
                      qint64 limit, qint64 *read)
    {
#ifdef FABLEMOOR_HAVE_FADVISE
        while (!m_ring.empty() && m_ring.front().index < index) {
            ::close(m_ring.front().fd);
            m_ring.pop_front();
        }
        if (!m_ring.empty() && m_ring.front().index == index) {
            const int fd = m_ring.front().fd;
            m_ring.pop_front();
            QFile file;
            if (file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                          QFileDevice::AutoCloseHandle))
                return digestOpened(file, fast, size, limit, read);
            ::close(fd);
            return QByteArray();
        }
#else
        Q_UNUSED(index)
#endif
        QFile file(item.filePath);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return QByteArray();
        return digestOpened(file, fast, size, limit, read);
    }

private:
#ifdef FABLEMOOR_HAVE_FADVISE
    struct Hinted
    {
        std::size_t index;
        int fd;
    };
    std::deque<Hinted> m_ring;
#endif
};

} // namespace

VerifyQueue::VerifyQueue(QObject *parent) : WindowBridge(parent) { }

VerifyQueue::~VerifyQueue() = default;

bool VerifyQueue::append(const AudioFileItem &item)
{
    const QString key = item.filePath.toCaseFolded();
    const auto known = m_byPath.constFind(key);
    if (known != m_byPath.constEnd()) {
        const AudioFileItem &first = *m_items[known.value()];
        const bool same = first.fileSize == item.fileSize && first.audioMd5 == item.audioMd5 &&
            first.audioFastMd5 == item.audioFastMd5;
        qCInfo(lcSync) << (same ? "same file twice:" : "refused, names the file of")
                       << first.filePath << item.filePath;
        return same;
    }
    m_byPath.insert(key, m_items.size());
    m_items.push_back(std::make_unique<AudioFileItem>(item));
    return true;
}

void VerifyQueue::clear()
{
    m_sweepRoot.clear();
    m_byPath.clear();
    m_items.clear();
    m_changesFound = false;
    m_stopRequested = false;
}

QByteArray VerifyQueue::fullDigest(const QString &path, qint64 *size)
{
    return digestOfPath(path, false, size);
}

QByteArray VerifyQueue::fastDigest(const QString &path, qint64 *size)
{
    return digestOfPath(path, true, size);
}

void VerifyQueue::verify()
{
    if (!m_sweepRoot.isEmpty())
        TemporarySweep::run(m_sweepRoot);
    int reported = 0;
    std::size_t announced = 0;
    HintedFiles hinted;
    for (std::size_t i = 0; i < m_items.size() && !m_stopRequested; ++i) {
        for (; announced < std::min(m_items.size(), i + readAhead); ++announced)
            hinted.hint(announced, *m_items[announced]);
        AudioFileItem &item = *m_items[i];
        qint64 size = 0;
        const bool fast = item.fileSize >= fastDigestThreshold;
        // Never more than the record's size and one byte: whatever the file
        // system says of its length, a longer file is another file.
        const qint64 limit = std::max<qint64>(item.fileSize, 0) + 1;
        qint64 read = 0;
        const QByteArray digest = hinted.digest(i, item, fast, &size, limit, &read);
        item.sizeOnBox = size;
        const QString actual = QString::fromLatin1(digest.toHex());
        const QString &expected = fast ? item.audioFastMd5 : item.audioMd5;
        // A file that cannot be read matches nothing, not even an empty
        // digest.
        if (digest.isEmpty() || actual != expected || (!fast && read >= limit)) {
            m_changesFound = true;
            item.needsDownload = true;
            qCDebug(lcSync) << "to fetch:" << item.filePath << actual << expected;
        }
        // The window hears of each whole percent once (and of every file
        // when there are at most a hundred), not of every one of thousands.
        const float value = float(i + 1) * 100.0f / float(m_items.size());
        const int percent = int(value);
        if (percent > reported || i + 1 == m_items.size()) {
            reported = percent;
            emit callFunctionWithParam(QStringLiteral("updateProgressBar"), QVariant(value));
        }
    }
}

bool VerifyQueue::hasChanges() const
{
    return m_changesFound;
}

void VerifyQueue::fillQueue(Queue *queue) const
{
    for (const auto &item : m_items) {
        if (item->needsDownload) {
            DownloadEntry entry(item->audioUrl, item->filePath, item->audioMd5, item->fileSize,
                                item->audioFastMd5);
            entry.characterId = item->characterId;
            queue->append(entry);
        }
    }
}

QVector<AudioFileItem> VerifyQueue::items() const
{
    QVector<AudioFileItem> out;
    out.reserve(int(m_items.size()));
    for (const auto &item : m_items)
        out.append(*item);
    return out;
}

qint64 VerifyQueue::spaceNeeded() const
{
    qint64 growth = 0;
    qint64 peak = 0;
    for (const auto &item : m_items) {
        if (!item->needsDownload)
            continue;
        const qint64 incoming = std::max<qint64>(0, item->fileSize);
        peak = std::max(peak, growth + incoming);
        growth += incoming - item->sizeOnBox;
    }
    return peak;
}
