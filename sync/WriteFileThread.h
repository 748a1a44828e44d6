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
// Files whose bodies are complete are flushed and renamed in groups: the
// files that end within groupAgeMs of the first (at most groupFiles of them,
// groupBytes) share one flush of their data, and are then renamed. Where one
// flush covers the whole box, the renames of a group are made durable by the
// next group's flush, else (or once nothing follows within groupAgeMs) by a
// flush of each folder renamed into. A name never points at data that is not
// flushed, and a file is reported (writeFileComplete) only once its rename
// is flushed; when no file is left to write (for lastFileGraceMs),
// everything is flushed and reported at once. So a run's outcome, a stop and the program's end all
// come after every flush, and a power cut loses at most the files of the
// last groups, which are fetched again, never broken.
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
    static constexpr int groupFiles = 128;
    static constexpr qint64 groupBytes = qint64(128) << 20;
    static constexpr int groupAgeMs = 1000;
    // With no file left to write for this long, everything is flushed and
    // reported even without noFileComing(): a sender hands over its next
    // file just after the last one ends, so a moment without a file is not
    // yet the end of a run.
    static constexpr int lastFileGraceMs = 100;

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
    // Takes the piece into the file's digests in the calling thread, then
    // hands it to the writer. appendData, restartFile and endFile of one
    // file come from one thread at a time.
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
    // The sender has no download under way and none to start now (its run
    // ends, stops or waits for more to fetch): once the writer has no file
    // left, it flushes and reports what waits at once. beginFile() and
    // setData() take this back.
    void noFileComing();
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
    // What the worker does next with its groups, from their ages and sizes;
    // under m_mutex. waitMs: how long it may wait for more bytes before one
    // of them is due (-1: no limit).
    enum class GroupStep { None, Commit, Report, Everything };
    GroupStep dueGroupStep(int *waitMs) const;
    void takeGroupStep(GroupStep step);
    // Flushes the group's data and renames its files; they wait then for
    // reportRenamed(), unless the flush covered the box and so made the
    // renames before them durable, which are then reported.
    void commitGroup();
    // Flushes the folders of the renamed files, then reports them.
    void reportRenamed(bool flushFolders);
    // The back end's part: the temporary file of a whole body, kept until
    // its group's flush (closed already when that flush is of the whole
    // box); true unless that fails.
    bool parkTemporary(Job &job);
    // The data of every ready file on the device (a file that fails is
    // dropped and no longer ready); true when the flush was of the whole
    // box, renames made before it included.
    bool flushData(const std::vector<Job *> &ready);
    bool renameIntoPlace(Job &job);
    void flushFolders(const std::vector<Job *> &renamed);
    void dropFile(Job &job);
    bool openRoot();
    void closeRoot();
    bool rootStillTheBox();
    // Whether the system's table of mounts may have changed since the last
    // call (POSIX back end; true when it cannot tell).
    bool mountsMayHaveChanged();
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
    // Ended files waiting for the group's flush, then for the flush of
    // their renames and their report, oldest first (changed by the worker
    // only).
    std::vector<std::shared_ptr<Job>> m_group;
    std::vector<std::shared_ptr<Job>> m_renamed;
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
    int m_mountsHandle = -1;
    // One flush of the whole box covers the group's data (not through FUSE,
    // whose drivers get no flush from it).
    bool m_flushWholeBox = false;
    qint64 m_groupBytes = 0;
    QElapsedTimer m_groupAge;
    QElapsedTimer m_renamedAge;
    // Since when no file is queued (invalid while one is); whether the
    // sender said that none is coming (under m_mutex).
    QElapsedTimer m_noJobs;
    bool m_noFileComing = false;

    std::atomic<qint64> m_buffered{0};
    std::atomic_bool m_succeeded{false};
    std::atomic_bool m_lastFoundNoBox{false};
    std::atomic_bool m_boxGone{false};
    std::atomic_bool m_boxReadOnly{false};
};
