#pragma once

#include "box/FileDigest.h"
#include "core/WindowBridge.h"
#include "sync/AudioFileItem.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <memory>
#include <vector>

class Queue;

// The files of a synchronisation plan and their check against the box: each
// file is hashed (whole, or a fixed window of long files) and compared with
// the digest the service announced.
class VerifyQueue : public WindowBridge
{
    Q_OBJECT
public:
    // Files announced at this size or more are checked by their fast digest.
    static constexpr int fastDigestThreshold = FileDigest::fastThreshold;
    // The fast digest covers the bytes [fastDigestOffset, fastDigestThreshold).
    static constexpr int fastDigestOffset = FileDigest::fastOffset;

    explicit VerifyQueue(QObject *parent = nullptr);
    ~VerifyQueue() override;

    // Adds a copy of item. Paths are compared without regard to case, as a
    // FAT box names files: an item naming the same file as an earlier one
    // with the same digests is merged into it (true); one with other digests
    // is refused (false), since one file cannot hold both, and keeping both
    // would rewrite the file on every synchronisation.
    bool append(const AudioFileItem &item);
    // Starts a new plan: drops the items, their marks and the changes flag.
    void clear();
    // Folder below which the next pass first removes the writer's leftover
    // temporary files (see TemporarySweep); clear() forgets it.
    void setSweepRoot(const QString &root) { m_sweepRoot = root; }
    // One pass over all items; runs on the verification thread. A whole
    // file's digest reads at most the item's size and one byte.
    void verify();
    bool hasChanges() const;
    // Ends a running pass before its next file (any thread); clear() takes
    // the request back.
    void requestStop() { m_stopRequested = true; }
    // Hands every marked item to the download queue, in list order.
    void fillQueue(Queue *queue) const;

    // Copies of the items, for reading after a pass.
    QVector<AudioFileItem> items() const;
    // Free space that fetching the marked items needs at the worst moment:
    // each new file is written beside the one it replaces before that one
    // goes, so the peak is the growth so far plus the next whole file.
    qint64 spaceNeeded() const;

private:
    std::vector<std::unique_ptr<AudioFileItem>> m_items;
    // Case-folded path -> index in m_items.
    QHash<QString, std::size_t> m_byPath;
    bool m_changesFound = false;
    QString m_sweepRoot;
    std::atomic_bool m_stopRequested{false};
};
