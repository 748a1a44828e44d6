// The Queue's tries again and what its detail line shows.

#include "sync/Queue.h"

#include "sync/SyncLogging.h"
#include "sync/TransferWorker.h"
#include "sync/WriteFileThread.h"

#include <algorithm>

void Queue::fetchCurrent()
{
    const DownloadEntry &entry = *m_entries[m_downloadIndex];
    m_tryBroughtBytes = false;
    m_receivedAtTry = m_currentReceived;
    // The service's size is a promise: nothing longer is taken, unless the
    // whole file's digest is there to prove the body; and nothing a FAT
    // volume cannot hold.
    const qint64 limit = entry.fileSize > 0 && entry.audioMd5.isEmpty()
        ? std::min(entry.fileSize, WriteFileThread::maxFileSize)
        : WriteFileThread::maxFileSize;
    // Only a whole-file digest may judge a body resumed after a break.
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, file = m_downloadFile, url = entry.url, limit,
         timeout = m_transferTimeout,
         resume = !entry.audioMd5.isEmpty()] { worker->fetch(file, url, limit, timeout, resume); },
        Qt::QueuedConnection);
}

bool Queue::retryLater(int outcome, qint64 received, qint64 retryAfter)
{
    const bool busy = outcome == TransferWorker::ServiceBusy;
    if ((!busy && outcome != TransferWorker::ConnectionLost) ||
        !m_retries.afterFailure(m_downloadIndex,
                                busy ? FileRetries::ServiceBusy : FileRetries::ConnectionLost,
                                retryAfter, m_tryBroughtBytes || received != m_receivedAtTry))
        return false;
    m_currentReceived = std::max<qint64>(received, 0);
    return true;
}

void Queue::retryDue()
{
    if (m_downloadFile && !m_interruptHandled && !m_boxGone)
        fetchCurrent();
}

bool Queue::fetchAgainFromStart(quint64 file)
{
    const auto flight = std::find_if(m_flights.begin(), m_flights.end(),
                                     [file](const Flight &f) { return f.file == file; });
    if (flight == m_flights.end() || flight->life.state() != FileLifecycle::State::Writing ||
        m_boxGone || m_interruptRequested || !m_retries.afterDigestMismatch(flight->index))
        return false;
    // Back among the files to fetch, as if never started: a new writer's
    // file, a whole body, no range.
    const std::size_t index = flight->index;
    m_flights.erase(flight);
    DownloadEntry &entry = *m_entries[index];
    qCInfo(lcSync) << "digest differs, fetched once more from the start:" << entry.url;
    entry.started = false;
    entry.inProgress = false;
    m_next = std::min(m_next, index);
    m_endedBytes -= std::max<qint64>(entry.fileSize, 0);
    advance();
    return true;
}

void Queue::reportDetail()
{
    if (m_totalBytes < 0 || m_entries.empty())
        return;
    // A body longer than announced counts no further than its record says.
    const qint64 current = m_downloadFile
        ? std::min(m_currentReceived, std::max<qint64>(m_entries[m_downloadIndex]->fileSize, 0))
        : 0;
    const qint64 done = std::min(m_endedBytes + current, m_totalBytes);
    m_timeLeft.update(done);
    QVariantMap numbers;
    numbers.insert(
        QStringLiteral("file"),
        int(std::min(m_entries.size(), (m_downloadFile ? m_downloadIndex : m_next) + 1)));
    numbers.insert(QStringLiteral("files"), int(m_entries.size()));
    numbers.insert(QStringLiteral("bytesDone"), double(done));
    numbers.insert(QStringLiteral("bytesTotal"), double(m_totalBytes));
    numbers.insert(QStringLiteral("timeLeft"), m_timeLeft.text());
    m_retries.describe(numbers);
    if (m_downloadFile) {
        const QString title = m_titles.value(m_entries[m_downloadIndex]->characterId);
        if (!title.isEmpty())
            numbers.insert(QStringLiteral("name"), title);
    }
    emit detail(QStringLiteral("showDownloadDetail"), numbers);
}
