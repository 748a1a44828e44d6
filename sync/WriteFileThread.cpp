/*
 * Takes files from other threads as jobs of byte pieces kept under one mutex, and writes them on
 * this thread one job at a time, in the order they were begun. An ended job is sealed and joins a
 * group of whole files not yet renamed; the loop gives the group's due steps precedence over
 * writing. m_buffered counts bytes handed over but not yet written or dropped, and bufferDrained()
 * fires when it falls below half of bufferLimit. The thread leaves once no job, group or renamed
 * file remains, and ensureRunning() starts it again for the next file. setBoxRoot() records the
 * box's identity; later opens and checks compare against it.
 */
#include "sync/WriteFileThread.h"

#include "box/BoxIdentity.h"
#include "box/BoxPath.h"
#include "box/TemporarySweep.h"
#include "core/ThreadNiceness.h"
#include "sync/SyncLogging.h"
#include "sync/WriteFileThread_p.h"

#include <QStorageInfo>

// The hand-over, the queue of files and the thread's loop; the files
// themselves are opened, written and renamed by the back end of the platform
// (WriteFileThread_unix.cpp or WriteFileThread_portable.cpp).

const QString WriteFileThread::tempSuffix = TemporarySweep::suffix();

WriteFileThread::WriteFileThread(QObject *parent) : QThread(parent) { }

// Every job is ended as incomplete with its pieces cleared, and every grouped file is dropped, so
// the loop has nothing left to write. Only then is the thread waited for and the root closed.
WriteFileThread::~WriteFileThread()
{
    {
        QMutexLocker lock(&m_mutex);
        for (const auto &job : m_jobs) {
            job->chunks.clear();
            job->ended = true;
            job->complete = false;
        }
        for (const auto &job : m_group)
            job->dropped = true;
        m_noFileComing = true;
        m_wake.wakeAll();
    }
    wait();
    closeRoot();
}

// A whole file handed over at once: the job is ended and complete before it is queued, and its
// bytes are counted as buffered.
void WriteFileThread::setData(const QString &path, const QByteArray &data)
{
    auto job = std::make_shared<Job>();
    job->path = path;
    job->addToDigests(data);
    job->chunks.push_back(data);
    job->ended = true;
    job->complete = true;
    m_buffered += data.size();
    QMutexLocker lock(&m_mutex);
    job->id = m_nextFile++;
    m_jobs.push_back(job);
    m_noFileComing = false;
    m_wake.wakeAll();
}

// Only the newest job is reached, and only before the writer has opened it.
void WriteFileThread::setExpectedMd5(const QString &md5)
{
    QMutexLocker lock(&m_mutex);
    if (!m_jobs.empty() && !m_jobs.back()->opened)
        m_jobs.back()->expectedMd5 = md5;
}

void WriteFileThread::setBoxRoot(const QString &root)
{
    // Waits for the thread to end first, so the root never changes under a running loop. Clearing
    // m_cleanedFolders makes each folder of the new root get swept again. An empty root or a root
    // that is not a folder gets an invalid identity, which checkBox() reports as a gone box.
    wait();
    closeRoot();
    m_root = root;
    m_cleanedFolders.clear();
    m_boxGone.store(false);
    m_boxReadOnly.store(false);
    m_identity = root.isEmpty() || !QFileInfo(root).isDir() ? BoxIdentity() : BoxIdentity::of(root);
    if (!root.isEmpty())
        qCInfo(lcSync) << "box of this run:" << m_identity.toString();
}

void WriteFileThread::setStageHook(std::function<void(const QString &, const QString &)> hook)
{
    m_stageHook = std::move(hook);
}

quint64 WriteFileThread::beginFile(const QString &path, const QString &expectedMd5,
                                   const QString &expectedFastMd5)
{
    auto job = std::make_shared<Job>();
    job->path = path;
    job->expectedMd5 = expectedMd5;
    job->expectedFastMd5 = expectedFastMd5;
    quint64 id;
    {
        QMutexLocker lock(&m_mutex);
        // The id is taken under the lock, so ids are unique and rise in the order files begin.
        id = job->id = m_nextFile++;
        m_jobs.push_back(job);
        m_noFileComing = false;
        m_wake.wakeAll();
    }
    ensureRunning();
    return id;
}

void WriteFileThread::appendData(quint64 file, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    // Searched from the newest job. An unknown id or an ended job drops the bytes without counting
    // them.
    for (auto it = m_jobs.rbegin(); it != m_jobs.rend(); ++it) {
        if ((*it)->id != file)
            continue;
        const std::shared_ptr<Job> job = *it;
        if (job->ended)
            return;
        // Hashed here, outside the lock, while the piece is still in this
        // processor's cache: the writer's thread then only writes it.
        lock.unlock();
        job->addToDigests(bytes);
        lock.relock();
        // dropAll() may have ended it meanwhile.
        if (job->ended)
            return;
        m_buffered += bytes.size();
        job->chunks.push_back(bytes);
        m_wake.wakeAll();
        return;
    }
}

// Pending pieces are freed and the digests reset. The restart flag makes the loop zero written and
// truncate the temporary before it writes any later piece.
void WriteFileThread::restartFile(quint64 file)
{
    qint64 dropped = 0;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_jobs.rbegin(); it != m_jobs.rend(); ++it) {
            Job &job = **it;
            if (job.id != file)
                continue;
            if (job.ended)
                return;
            for (const QByteArray &c : job.chunks)
                dropped += c.size();
            job.chunks.clear();
            job.restart = true;
            job.resetDigests();
            break;
        }
    }
    // Released outside the lock, since releaseBuffered() may emit a signal.
    releaseBuffered(dropped);
}

void WriteFileThread::endFile(quint64 file, bool complete)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_jobs.rbegin(); it != m_jobs.rend(); ++it) {
        Job &job = **it;
        if (job.id != file)
            continue;
        if (job.ended)
            return;
        job.ended = true;
        job.complete = complete;
        // An incomplete end also marks the job dropped and frees its pieces. The lock is released
        // around releaseBuffered() so the signal is not emitted under the mutex.
        if (!complete) {
            job.dropped = true;
            // Nothing of a dropped file needs writing.
            qint64 dropped = 0;
            for (const QByteArray &c : job.chunks)
                dropped += c.size();
            job.chunks.clear();
            lock.unlock();
            releaseBuffered(dropped);
            lock.relock();
        }
        m_wake.wakeAll();
        return;
    }
}

void WriteFileThread::dropAll()
{
    qint64 dropped = 0;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto &job : m_jobs) {
            job->dropped = true;
            // Jobs already ended keep their complete flag but are still dropped.
            if (!job->ended) {
                job->ended = true;
                job->complete = false;
            }
            for (const QByteArray &c : job->chunks)
                dropped += c.size();
            job->chunks.clear();
        }
        // Whole files not yet renamed are dropped too.
        for (const auto &job : m_group)
            job->dropped = true;
        m_noFileComing = true;
        m_wake.wakeAll();
    }
    releaseBuffered(dropped);
}

void WriteFileThread::noFileComing()
{
    QMutexLocker lock(&m_mutex);
    m_noFileComing = true;
    m_wake.wakeAll();
}

WriteFileThread::Result WriteFileThread::takeResult()
{
    QMutexLocker lock(&m_mutex);
    // With no result waiting, a default Result is returned.
    if (m_results.empty())
        return Result();
    const Result r = m_results.front();
    m_results.pop_front();
    return r;
}

void WriteFileThread::ensureRunning()
{
    // The thread may also have been started through its start() slot (the
    // queue's writeFileStart()), which does not reset m_leaving: a thread
    // that is running with the flag of the one before it clears the flag at
    // the top of its loop and takes the new job. So a running thread is only
    // waited for in short steps, and the flag read again after each.
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            // Only a stopped thread is started: m_leaving is cleared under the lock first.
            if (!isRunning()) {
                m_leaving = false;
                break;
            }
            if (!m_leaving)
                return;
        }
        // A thread still leaving is polled until it stops, so start() never races its exit.
        wait(10);
    }
    start();
}

void WriteFileThread::releaseBuffered(qint64 bytes)
{
    if (bytes <= 0)
        return;
    const qint64 before = m_buffered.fetch_sub(bytes);
    const qint64 after = before - bytes;
    // Fires only on a downward crossing of half the limit: a release from just above half to below
    // it emits, while a release that starts below half does not.
    if (before >= bufferLimit / 2 && after < bufferLimit / 2)
        emit bufferDrained();
}

void WriteFileThread::run()
{
    // Writing and hashing never take a processor from the window.
    ThreadNiceness::lowerCallingThread(ThreadNiceness::BelowWindow);
    for (;;) {
        std::shared_ptr<Job> job;
        std::deque<QByteArray> chunks;
        bool ended = false;
        bool complete = false;
        bool restart = false;
        GroupStep step = GroupStep::None;
        {
            QMutexLocker lock(&m_mutex);
            m_leaving = false;
            for (;;) {
                // m_noJobs runs from the moment the queue empties and is reset whenever a job is
                // queued.
                if (!m_jobs.empty())
                    m_noJobs.invalidate();
                else if (!m_noJobs.isValid())
                    m_noJobs.start();
                int waitMs = -1;
                step = dueGroupStep(&waitMs);
                if (step != GroupStep::None)
                    break;
                // The thread leaves only when there is no job, no grouped file and no renamed
                // file.
                if (m_jobs.empty() && m_group.empty() && m_renamed.empty()) {
                    m_leaving = true;
                    break;
                }
                if (!m_jobs.empty()) {
                    job = m_jobs.front();
                    // The front job is taken only if it has pieces or has ended; otherwise the
                    // loop waits, with a timeout when dueGroupStep() set one.
                    if (!job->chunks.empty() || job->ended)
                        break;
                }
                if (waitMs < 0)
                    m_wake.wait(&m_mutex);
                else
                    m_wake.wait(&m_mutex, ulong(waitMs));
            }
            if (m_leaving) {
                lock.unlock();
                closeRoot();
                return;
            }
            if (step == GroupStep::None) {
                // All pieces are taken under the lock and written outside it, so appendData() is
                // not held up by disk writes.
                chunks.swap(job->chunks);
                restart = job->restart;
                job->restart = false;
                ended = job->ended;
                complete = job->complete;
            }
        }
        if (step != GroupStep::None) {
            takeGroupStep(step);
            continue;
        }
        // The restart is applied before these pieces, which belong to the new body.
        if (restart) {
            job->written = 0;
            if (job->opened && !job->dropped)
                truncateTemporary(*job);
        }
        // A job is opened on its first piece or on a complete end, so an empty complete file is
        // still created; an incomplete end with no pieces is never opened.
        if (!job->opened && (!chunks.empty() || complete))
            openFile(*job);
        qint64 bytes = 0;
        for (const QByteArray &c : chunks) {
            // A dropped file gets none of its remaining parts.
            if (!job->dropped)
                writeChunk(*job, c);
            bytes += c.size();
            // Pieces of a dropped file still count toward written and the released bytes, so the
            // buffer count keeps falling.
            job->written += c.size();
        }
        chunks.clear();
        releaseBuffered(bytes);
        // A failure is reported once per job, and never for a dropped job.
        if (job->failed && !job->failureReported && !job->dropped) {
            job->failureReported = true;
            emit writeFailed(job->id, job->noSpace);
        }
        if (!ended)
            continue;

        sealFile(*job);
        QMutexLocker lock(&m_mutex);
        // The first file into an empty group restarts the group's byte count and age.
        if (m_group.empty()) {
            m_groupBytes = 0;
            m_groupAge.start();
        }
        m_groupBytes += job->written;
        m_jobs.pop_front();
        m_group.push_back(job);
    }
}

void WriteFileThread::openFile(Job &job)
{
    // opened is set first, so a failed open is not tried again for each later piece. An empty path
    // is skipped rather than failed.
    job.opened = true;
    if (job.path.isEmpty()) {
        job.skip = true;
        return;
    }
    auto fail = [&job](const char *why) {
        qCInfo(lcSync) << "not written," << why << job.path;
        job.failed = true;
    };
    // With a root set, the path must lie inside it and the box must still be the same volume. This
    // is checked again after the folder is made and the stage hook has run, just before the
    // temporary is created.
    if (!m_root.isEmpty()) {
        if (!BoxPath::isInside(m_root, job.path))
            return fail("outside the box:");
        if (!openRoot() || !rootStillTheBox()) {
            job.boxGone = true;
            return fail("the box is gone:");
        }
    }
    if (!makeFolder(job))
        return;
    // Stale temporaries are removed once per folder for each root.
    if (!m_cleanedFolders.contains(job.folder)) {
        m_cleanedFolders.insert(job.folder);
        removeStaleTemporaries(job.folder);
    }
    if (m_stageHook)
        m_stageHook(QStringLiteral("open"), job.path);
    if (!m_root.isEmpty() && !rootStillTheBox()) {
        job.boxGone = true;
        return fail("the box is gone:");
    }
    createTemporary(job);
}

bool WriteFileThread::isIdle() const
{
    QMutexLocker lock(&m_mutex);
    return m_jobs.empty() && m_group.empty() && m_renamed.empty();
}

bool WriteFileThread::checkBox()
{
    // An empty root always passes. Once the box is marked gone it stays gone until setBoxRoot().
    if (m_root.isEmpty())
        return true;
    if (m_boxGone.load())
        return false;
    // An invalid identity means no volume was found when the run began; the box is then marked as
    // still there, which sets m_boxReadOnly.
    if (!m_identity.isValid()) {
        markBoxGone("no volume at the box's folder when the run began", true);
        return false;
    }
    const BoxIdentity now = BoxIdentity::of(m_root);
    if (!now.sameBoxAs(m_identity)) {
        qCInfo(lcSync) << "box changed:" << m_identity.toString() << "now" << now.toString();
        markBoxGone("another volume, or none, at the box's folder");
        return false;
    }
    return true;
}

bool WriteFileThread::isBoxVolume(const QStorageInfo &volume) const
{
    // Matches only a ready, writable volume whose device is the one recorded for the box.
    return volume.isValid() && volume.isReady() && !volume.isReadOnly() &&
        QString::fromLocal8Bit(volume.device()) == m_identity.device();
}

void WriteFileThread::markBoxGone(const char *why, bool stillThere)
{
    // Only the first call sets m_boxReadOnly, and the exchange makes boxLost() fire once until
    // setBoxRoot() clears the flag.
    if (!m_boxGone.load())
        m_boxReadOnly.store(stillThere);
    if (!m_boxGone.exchange(true)) {
        qCInfo(lcSync) << "the box is gone:" << why;
        emit boxLost();
    }
}
