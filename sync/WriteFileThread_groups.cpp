// How the writer ends files: each whole body is checked and kept in a group;
// the group's data is flushed and its files renamed together, and they are
// reported once their renames are flushed too (see the class's comment for
// why and when).

#include "sync/SyncLogging.h"
#include "sync/WriteFileThread.h"
#include "sync/WriteFileThread_p.h"

#include <QSet>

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
    job.ready = parkTemporary(job);
}

WriteFileThread::GroupStep WriteFileThread::dueGroupStep(int *waitMs) const
{
    // Nothing more to write: everything is flushed and reported now.
    if (m_jobs.empty() && (!m_group.empty() || !m_renamed.empty())) {
        const qint64 left = m_noFileComing ? 0 : lastFileGraceMs - m_noJobs.elapsed();
        if (left <= 0)
            return GroupStep::Everything;
        *waitMs = int(left);
        return GroupStep::None;
    }
    const qint64 groupLeft = m_group.empty() ? -1 : groupAgeMs - m_groupAge.elapsed();
    const qint64 renamedLeft = m_renamed.empty() ? -1 : groupAgeMs - m_renamedAge.elapsed();
    if (!m_group.empty() &&
        (groupLeft <= 0 || int(m_group.size()) >= groupFiles || m_groupBytes >= groupBytes))
        return GroupStep::Commit;
    if (!m_renamed.empty() && renamedLeft <= 0) {
        // A group waiting may flush the box for both, a little early.
        return !m_group.empty() && m_flushWholeBox ? GroupStep::Commit : GroupStep::Report;
    }
    for (const qint64 left : {groupLeft, renamedLeft}) {
        if (left >= 0 && (*waitMs < 0 || left < *waitMs))
            *waitMs = int(left);
    }
    return GroupStep::None;
}

void WriteFileThread::takeGroupStep(GroupStep step)
{
    if (step == GroupStep::Commit || (step == GroupStep::Everything && !m_group.empty()))
        commitGroup();
    if (step == GroupStep::Report || (step == GroupStep::Everything && !m_renamed.empty()))
        reportRenamed(true);
}

void WriteFileThread::commitGroup()
{
    // Dropped files (dropAll(), the program's end) are not renamed: a flag
    // set from now on is seen again before each rename.
    std::vector<Job *> ready;
    for (const auto &job : m_group) {
        if (job->ready && !job->dropped)
            ready.push_back(job.get());
        else
            dropFile(*job);
    }
    bool wholeBoxFlushed = false;
    if (!ready.empty())
        wholeBoxFlushed = flushData(ready);
    // The renames before this flush are durable now.
    if (wholeBoxFlushed && !m_renamed.empty())
        reportRenamed(false);
    for (Job *job : ready) {
        if (job->ready && renameIntoPlace(*job))
            job->renamed = true;
    }
    QMutexLocker lock(&m_mutex);
    if (m_renamed.empty())
        m_renamedAge.start();
    m_renamed.insert(m_renamed.end(), m_group.begin(), m_group.end());
    m_group.clear();
}

void WriteFileThread::reportRenamed(bool flushFoldersNow)
{
    std::vector<Job *> renamed;
    for (const auto &job : m_renamed) {
        if (job->renamed)
            renamed.push_back(job.get());
    }
    if (!renamed.empty()) {
        if (flushFoldersNow) {
            flushFolders(renamed);
        } else if (m_stageHook) {
            // The flush of the whole box took them with it.
            QSet<QString> folders;
            for (const Job *job : renamed)
                folders.insert(job->folder);
            for (const QString &folder : qAsConst(folders))
                m_stageHook(QStringLiteral("folder flushed"), folder);
        }
    }
    std::vector<std::shared_ptr<Job>> reported;
    {
        QMutexLocker lock(&m_mutex);
        reported.swap(m_renamed);
        for (const auto &job : reported) {
            dropFile(*job);
            m_results.push_back(
                Result{job->id, job->skip || job->renamed, job->boxGone, job->digestDiffers});
        }
    }
    for (const auto &job : reported) {
        m_succeeded.store(job->skip || job->renamed);
        m_lastFoundNoBox.store(job->boxGone);
        emit writeFileComplete();
    }
}
