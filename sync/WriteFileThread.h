#pragma once

#include "box/AudioRecord.h"
#include "box/BoxIdentity.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// Writes downloaded files to the box on its own thread, one after the other,
// and reports each with writeFileComplete().
//
// A file is never written in place: its bytes go to a temporary file beside
// the target (named <target>.fablemoor-part), which is flushed to the device
// and renamed over the target only when the whole body has arrived and its
// MD5 matches. A failed, refused or interrupted file therefore leaves the
// previous file as it was, and its temporary file is removed.
//
// Files are handed over either whole (setData, then start()) or as a stream
// while they download (beginFile, appendData as bytes arrive, endFile): the
// body is then written as it arrives and never held whole in memory. The
// thread runs while it has files and ends when it has none left.
//
// Files whose bodies are complete are flushed and renamed in groups: while
// more complete files are waiting, up to groupFiles of them (groupBytes,
// groupAge) share one flush of their data and one flush of each folder they
// are renamed into. A name never points at data that is not flushed, and a
// file is reported (writeFileComplete) only after its folder is flushed, so a
// run's outcome, a stop and the program's end all come after every flush.
// A file that waits for its bytes ends the group at once: a slow download
// is flushed file by file, as soon as each is whole.
//
// On Unix every file is opened relative to a handle on the box's root folder,
// taken when the thread starts writing: the box cannot go from under a
// running write, and nothing can land on the computer's own disk in a folder
// that a box was mounted on. Before each file and again before each rename
// the folder is checked to still hold the box seen by setBoxRoot() (same
// device, label, serial and file system); otherwise the file is dropped and
// the box counts as gone.
class QStorageInfo;

class WriteFileThread : public QThread
{
    Q_OBJECT
public:
    explicit WriteFileThread(QObject *parent = nullptr);
    ~WriteFileThread() override;

    // Suffix of the temporary files; leftovers of an interrupted run are
    // removed from every folder that a later run writes into.
    static const QString tempSuffix;
    // FAT holds no file of 4 GiB or more.
    static constexpr qint64 maxFileSize = AudioRecord::maxFileSize;
    // Bytes handed over and not yet written above which the sender should
    // wait for bufferDrained().
    static constexpr qint64 bufferLimit = qint64(8) << 20;
    // Bounds of a group of files flushed and renamed together.
    static constexpr int groupFiles = 64;
    static constexpr qint64 groupBytes = qint64(32) << 20;
    static constexpr int groupAgeMs = 250;

    // A whole file for the next start(): path and bytes.
    void setData(const QString &path, const QByteArray &data);
    // MD5 (hex, any case) that the file given by setData must have; a
    // mismatch writes nothing. Empty: no check.
    void setExpectedMd5(const QString &md5);
    // Root of the box. When set, every target must lie inside it, missing
    // folders are created below it, and nothing is written once the folder
    // no longer holds the volume seen here (box removed or swapped). When
    // empty, the target's folder must already exist.
    void setBoxRoot(const QString &root);

    // Streaming hand-over, from the thread that owns this object. beginFile
    // starts the thread if needed and returns the file's number.
    // The body must have expectedMd5; when that is empty, its fast-digest
    // window must have expectedFastMd5 (when given).
    quint64 beginFile(const QString &path, const QString &expectedMd5,
                      const QString &expectedFastMd5 = QString());
    void appendData(quint64 file, const QByteArray &bytes);
    // The body of file starts over (another try fetches it whole): what was
    // handed over and not yet written is dropped, and the temporary file
    // begins again empty before the bytes handed after this.
    void restartFile(quint64 file);
    // complete false: the download failed or was stopped; the file is dropped.
    void endFile(quint64 file, bool complete);
    // Drops every file not yet renamed into place, at once: what is still
    // buffered is discarded, a part being written is cut short and each
    // temporary file removed; the thread then ends. For the program's end,
    // from the thread that owns this object.
    void dropAll();
    qint64 bufferedBytes() const { return m_buffered.load(); }

    struct Result
    {
        quint64 file = 0;
        bool written = false;
        bool boxGone = false;
        // Not written because the body's digest differed from the record's.
        bool digestDiffers = false;
    };
    // Outcome of the oldest reported file not yet taken (one per
    // writeFileComplete()).
    Result takeResult();

    bool lastWriteSucceeded() const { return m_succeeded.load(); }
    // Whether the last write found the box gone.
    bool lastWriteFoundNoBox() const { return m_lastFoundNoBox.load(); }
    // Whether the box of the current root was found gone, changed or
    // read-only: nothing more can be written to it.
    bool boxGone() const { return m_boxGone.load(); }
    // Whether it was found gone or changed (not merely read-only, nor a
    // folder that was never a volume).
    bool boxWentAway() const { return m_boxGone.load() && !m_boxReadOnly.load(); }
    // Looks whether the folder of the root still holds the box seen by
    // setBoxRoot(); marks it gone (boxLost()) when not. Asks the volume, so
    // on a box busy with writes it may wait behind them.
    bool checkBox();
    // No file queued or being written. While there is one, the writer checks
    // the box itself before each file it opens.
    bool isIdle() const;

    // Called on the writer thread at "open" (before a temporary file is
    // created), "written" (after each part of a body is written), "flushed"
    // (its data is on the device), "rename" (before the file replaces the
    // target), "renamed" (after) and "folder flushed" (with the folder's
    // path: the renames into it are on the device); lets a test pull the box
    // at exactly that moment, or record the order of the writer's steps.
    void setStageHook(std::function<void(const QString &stage, const QString &path)> hook);

signals:
    void writeFileComplete();
    // The bytes waiting to be written fell below half of bufferLimit.
    void bufferDrained();
    // The box was found gone or changed (emitted on the writer thread, once
    // per root, as soon as it is noticed).
    void boxLost();
    // A file could not be written (emitted on the writer thread as soon as
    // that is known, before the rest of its body arrives): its download
    // need not go on. noSpace: the box is full.
    void writeFailed(quint64 file, bool noSpace);

protected:
    void run() override;

private:
    struct Job;
    void ensureRunning();
    // Opens the file's folder and its temporary file; marks the job skipped,
    // failed or box gone instead when it is not to be written.
    void openFile(Job &job);
    // The back end's part of openFile(): the folder (made where missing,
    // never through a link), then the temporary file. makeFolder() is false,
    // and the job failed, when the folder cannot be had.
    bool makeFolder(Job &job);
    void createTemporary(Job &job);
    void writeChunk(Job &job, const QByteArray &bytes);
    // Empties the temporary file for a body that starts over.
    void truncateTemporary(Job &job);
    // A body has ended: checks it and keeps its temporary file for the
    // group's commit (job.ready), or drops it.
    void sealFile(Job &job);
    bool hasTemporary(const Job &job) const;
    // Flushes, renames and reports every file of the group.
    void commitGroup();
    bool groupIsFull() const;
    // The back end's part of commitGroup(): the data of every ready file on
    // the device (a file that fails is dropped and no longer ready), each
    // ready file renamed over its target, then each folder renamed into
    // flushed.
    void flushData(const std::vector<Job *> &ready);
    bool renameIntoPlace(Job &job);
    void flushFolders(const std::vector<Job *> &renamed);
    void dropFile(Job &job);
    bool openRoot();
    void closeRoot();
    bool rootStillTheBox();
    // Whether the volume at the box's folder is the box's device, ready and
    // writable.
    bool isBoxVolume(const QStorageInfo &volume) const;
    // stillThere: nothing can be written, but the box has not gone away
    // (read-only, or never a volume).
    void markBoxGone(const char *why, bool stillThere = false);
    void removeStaleTemporaries(const QString &folder);
    void releaseBuffered(qint64 bytes);

    // Shared with the worker, under m_mutex.
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<std::shared_ptr<Job>> m_jobs;
    // Ended files waiting for the group's commit, oldest first (changed by
    // the worker only).
    std::vector<std::shared_ptr<Job>> m_group;
    std::deque<Result> m_results;
    bool m_leaving = false;
    quint64 m_nextFile = 1;

    // Set while the thread is idle.
    QString m_root;
    BoxIdentity m_identity;
    std::function<void(const QString &, const QString &)> m_stageHook;

    // The worker's own.
    QSet<QString> m_cleanedFolders;
    int m_rootHandle = -1;
    // One flush of the whole box covers the group's data (not through FUSE,
    // whose drivers get no flush from it).
    bool m_flushWholeBox = false;
    qint64 m_groupBytes = 0;
    QElapsedTimer m_groupAge;

    std::atomic<qint64> m_buffered{0};
    std::atomic_bool m_succeeded{false};
    std::atomic_bool m_lastFoundNoBox{false};
    std::atomic_bool m_boxGone{false};
    std::atomic_bool m_boxReadOnly{false};
};
