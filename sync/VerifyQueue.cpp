/*
 * Holds the plan's items, one per case-folded path, and checks them against the box in one pass.
 * verify() first removes the writer's leftover temporaries, then hashes the items in list order
 * while telling the reader which files come next. Every item whose digest differs is marked to
 * fetch and raises the changes flag. After a pass, fillQueue() turns the marked items into
 * download entries and spaceNeeded() sizes the free space they need. The marks and the flag stay
 * until clear().
 */
#include "sync/VerifyQueue.h"

#include "box/FileDigest.h"
#include "box/HintedReads.h"
#include "box/TemporarySweep.h"
#include "sync/DownloadEntry.h"
#include "sync/Queue.h"
#include "sync/SyncLogging.h"

#include <algorithm>

namespace {

// How many files ahead of the one being hashed are asked for.
constexpr std::size_t readAhead = 16;

} // namespace

VerifyQueue::VerifyQueue(QObject *parent) : WindowBridge(parent) { }

VerifyQueue::~VerifyQueue() = default;

// The stored index is the size before push_back, so m_byPath and m_items stay in step. A repeat is
// never stored, so the first item's values win even when the two merge: "A/b.mp3" after "a/B.MP3"
// with equal size and digests returns true and adds nothing.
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

void VerifyQueue::verify()
{
    if (!m_sweepRoot.isEmpty())
        TemporarySweep::run(m_sweepRoot);
    int reported = 0;
    std::size_t announced = 0;
    HintedReads hinted;
    // The stop flag is read only between files, so a file being hashed is always finished.
    for (std::size_t i = 0; i < m_items.size() && !m_stopRequested; ++i) {
        // Each file is announced once, up to readAhead files from the current one on. At i = 0,
        // items 0 to 15 are announced; at i = 1, only item 16 is; the loop never passes the list's
        // end.
        for (; announced < std::min(m_items.size(), i + readAhead); ++announced)
            hinted.hint(announced, m_items[announced]->filePath, m_items[announced]->fileSize);
        AudioFileItem &item = *m_items[i];
        qint64 size = 0;
        const bool fast = FileDigest::isFast(item.fileSize);
        // Never more than the record's size and one byte: whatever the file
        // system says of its length, a longer file is another file.
        const qint64 limit = std::max<qint64>(item.fileSize, 0) + 1;
        qint64 read = 0;
        const QByteArray digest = hinted.digest(i, item.filePath, fast, &size, limit, &read);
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
        // With 250 items, i = 0 gives 0.4, whose whole part is 0 and is not reported. i = 2 gives
        // 1.2 and reports 1. The last item is always reported, even when its percent repeats.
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

// Relies on sizeOnBox from the last verify() pass; an unmarked item adds nothing.
qint64 VerifyQueue::spaceNeeded() const
{
    qint64 growth = 0;
    qint64 peak = 0;
    for (const auto &item : m_items) {
        if (!item->needsDownload)
            continue;
        const qint64 incoming = std::max<qint64>(0, item->fileSize);
        // For example, marked files of 10 and 4 MB replacing 6 and 4 MB: the first gives peak 10
        // and growth 4, the second gives 4 + 4 = 8, so 10 is returned.
        peak = std::max(peak, growth + incoming);
        growth += incoming - item->sizeOnBox;
    }
    return peak;
}
