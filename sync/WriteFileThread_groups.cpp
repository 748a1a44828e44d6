// How the writer ends files: each whole body is checked and kept in a group,
// and the group is flushed, renamed and reported together (see the class's
// comment for why and when).

#include "sync/SyncLogging.h"
#include "sync/WriteFileThread.h"
#include "sync/WriteFileThread_p.h"

void WriteFileThread::sealFile(Job &job)
{
    if (job.skip)
        return;
    if (!job.complete || job.dropped || job.failed || !hasTemporary(job)) {
        dropFile(job);
        return;
    }
    if (!job.bodyMatches()) {
        job.digestDiffers = true;
        qCInfo(lcSync) << "not written, digest differs:" << job.path;
        dropFile(job);
        return;
    }
    job.ready = true;
}

bool WriteFileThread::groupIsFull() const
{
    return int(m_group.size()) >= groupFiles || m_groupBytes >= groupBytes ||
        m_groupAge.elapsed() >= groupAgeMs;
}

void WriteFileThread::commitGroup()
{
    // Dropped files (dropAll(), the program's end) are not renamed: a flag
    // set from now on is seen again before each rename.
    std::vector<Job *> ready;
    for (const auto &job : m_group) {
        if (job->ready && !job->dropped)
            ready.push_back(job.get());
        else if (job->ready)
            dropFile(*job);
    }
    if (!ready.empty())
        flushData(ready);
    std::vector<Job *> renamed;
    for (Job *job : ready) {
        if (job->ready && renameIntoPlace(*job)) {
            job->renamed = true;
            renamed.push_back(job);
        }
    }
    if (!renamed.empty())
        flushFolders(renamed);
    for (const auto &job : m_group)
        dropFile(*job);

    std::vector<std::shared_ptr<Job>> group;
    {
        QMutexLocker lock(&m_mutex);
        group.swap(m_group);
        for (const auto &job : group)
            m_results.push_back(Result{job->id, job->skip || job->renamed, job->boxGone,
                                       job->digestDiffers});
    }
    for (const auto &job : group) {
        m_succeeded.store(job->skip || job->renamed);
        m_lastFoundNoBox.store(job->boxGone);
        emit writeFileComplete();
    }
}
