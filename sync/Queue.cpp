#include "sync/Queue.h"

#include "core/ThreadNiceness.h"
#include "sync/SyncLogging.h"
#include "sync/TransferWorker.h"
#include "sync/WriteFileThread.h"

#include <QNetworkReply>
#include <QThread>
#include <algorithm>

Queue::Queue(QObject *parent) : WindowBridge(parent)
{
    connect(&m_retries, &FileRetries::due, this, &Queue::retryDue);
    connect(&m_retries, &FileRetries::tick, this, &Queue::reportDetail);
}

Queue::~Queue()
{
    if (m_writer && m_downloadFile)
        m_writer->endFile(m_downloadFile, false);
    if (!m_transferThread)
        return;
    // The worker's thread only waits for the network, and its loop ends at
    // once on quit(): the worker, its manager and its reply go with it.
    m_worker->disconnect(this);
    m_transferThread->quit();
    if (!m_transferThread->wait(2000)) {
        qCWarning(lcSync) << "the transfer thread did not end; left running";
        return; // never destroyed while it runs
    }
    delete m_transferThread;
}

void Queue::append(const DownloadEntry &entry)
{
    m_entries.push_back(std::make_unique<DownloadEntry>(entry));
}

void Queue::clear()
{
    dropDownload();
    m_interruptRequested = false;
    m_entries.clear();
    m_flights.clear();
    m_retries.clear();
    m_next = 0;
    m_done = 0;
    m_failedCount = 0;
    m_runEnded = false;
    m_boxGone = false;
    m_boxFull = false;
    m_totalBytes = -1;
    m_endedBytes = 0;
}

void Queue::resetInterruption()
{
    m_interruptRequested = false;
    m_interruptHandled = false;
    m_runEnded = false;
}

void Queue::setWriteFileThread(WriteFileThread *writer)
{
    if (m_writer)
        m_writer->disconnect(this);
    m_writer = writer;
    if (m_writer) {
        connect(m_writer, &WriteFileThread::boxLost, this, &Queue::boxLost, Qt::QueuedConnection);
        connect(m_writer, &WriteFileThread::writeFailed, this, &Queue::writeFailed,
                Qt::QueuedConnection);
    }
}

bool Queue::boxWentAway() const
{
    return m_boxGone && m_writer && m_writer->boxWentAway();
}

void Queue::setBoxRoot(const QString &root)
{
    if (m_writer)
        m_writer->setBoxRoot(root);
}

QVector<DownloadEntry> Queue::entries() const
{
    QVector<DownloadEntry> out;
    for (const auto &entry : m_entries)
        out.append(*entry);
    return out;
}

void Queue::process()
{
    if (m_interruptRequested && !m_interruptHandled) {
        m_interruptHandled = true;
        m_runEnded = false;
        qCInfo(lcSync) << "synchronisation interrupted";
        // A file still being written is finished first.
        if (m_downloadFile)
            settle(m_downloadFile, FileLifecycle::Event::Interrupted);
        else
            endRunIfDone();
        return;
    }
    if (m_downloadFile || m_boxGone || m_interruptHandled)
        return; // one download at a time; nothing after the end
    while (m_next < m_entries.size() && (m_entries[m_next]->started || m_entries[m_next]->finished))
        ++m_next;
    if (m_next >= m_entries.size())
        return;
    if (m_totalBytes < 0) {
        m_totalBytes = 0;
        for (const auto &e : m_entries)
            m_totalBytes += std::max<qint64>(e->fileSize, 0);
        m_timeLeft.start(m_totalBytes);
    }
    // Nothing is fetched for a box that is gone or another one. A busy writer
    // checks the box itself; asking here would wait behind its writes.
    if (m_writer && (m_writer->boxGone() || (m_writer->isIdle() && !m_writer->checkBox()))) {
        boxLost();
        return;
    }
    DownloadEntry &entry = *m_entries[m_next];
    entry.inProgress = true;
    startDownload(m_next);
    entry.started = true;
    ++m_next;
}

void Queue::startDownload(std::size_t index)
{
    const DownloadEntry &entry = *m_entries[index];
    if (!m_transferThread) {
        m_transferThread = new QThread;
        m_transferThread->setObjectName(QStringLiteral("transfer"));
        // Below the window, and with it Qt's network thread, which the
        // first fetch starts from this one.
        connect(m_transferThread, &QThread::started,
                [] { ThreadNiceness::lowerCallingThread(ThreadNiceness::BelowWindow); });
        m_worker = new TransferWorker;
        m_worker->setWriter(m_writer);
        m_worker->moveToThread(m_transferThread);
        connect(m_transferThread, &QThread::finished, m_worker, &QObject::deleteLater);
        connect(m_worker, &TransferWorker::fetched, this, &Queue::fileFetched,
                Qt::QueuedConnection);
        connect(m_worker, &TransferWorker::progress, this, &Queue::fileProgress,
                Qt::QueuedConnection);
        if (m_writer)
            connect(m_writer, &WriteFileThread::bufferDrained, m_worker, &TransferWorker::pump,
                    Qt::QueuedConnection);
        m_transferThread->start();
    }
    m_downloadIndex = index;
    m_currentReceived = 0;
    m_downloadFile = m_writer
        ? m_writer->beginFile(entry.targetPath, entry.audioMd5, entry.audioFastMd5)
        : m_nextOwnFile++;
    m_flights.push_back({index, m_downloadFile, FileLifecycle()});
    fetchCurrent();
}

void Queue::fileProgress(quint64 file, qint64 received, qint64 total)
{
    // A late report of a file that has ended since is not shown.
    if (file && file == m_downloadFile)
        downloadFileProgress(received, total);
}

void Queue::downloadFileProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // An unknown (-1) or zero total gives no meaningful share: show 0.
    float value = 0.0f;
    if (bytesTotal > 0)
        value = std::min(100.0f, std::max(0.0f, float(bytesReceived) * 100.0f / float(bytesTotal)));
    emit callFunctionWithParam(QStringLiteral("updateSingleFileProgressBar"), QVariant(value));
    if (m_downloadFile) {
        // Any change is body bytes of this try (a body started over counts
        // from zero again).
        if (std::max<qint64>(bytesReceived, 0) != m_currentReceived)
            m_tryBroughtBytes = true;
        m_currentReceived = std::max<qint64>(bytesReceived, 0);
    }
    reportDetail();

    if (m_writer && m_writer->boxGone() && !m_boxGone) {
        boxLost();
        return;
    }
    if (m_interruptRequested && !m_interruptHandled) {
        m_interruptHandled = true;
        qCInfo(lcSync) << "download interrupted";
        if (m_downloadFile)
            settle(m_downloadFile, FileLifecycle::Event::Interrupted);
        else
            endRunIfDone();
    }
}

// Drops the current download without ending its file (the run is being
// cleared): the fetch stops and the writer drops the file.
void Queue::dropDownload()
{
    if (!m_downloadFile)
        return;
    const quint64 file = m_downloadFile;
    stopFetching();
    if (m_writer) {
        m_writer->endFile(file, false);
        m_writer->noFileComing();
    }
}

void Queue::stopFetching()
{
    m_retries.cancel();
    if (m_worker && m_downloadFile)
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, file = m_downloadFile] { worker->cancel(file); },
            Qt::QueuedConnection);
    m_downloadFile = 0;
}

// Kept for the wiring: the transfer worker ends each fetch (fileFetched).
void Queue::downloadFileCallback(QNetworkReply *reply)
{
    if (reply)
        reply->deleteLater();
}

void Queue::fileFetched(quint64 file, int outcome, qint64 received, const QString &why,
                        qint64 retryAfter)
{
    Q_UNUSED(why)
    if (!file || file != m_downloadFile)
        return; // dropped since
    if (retryLater(outcome, received, retryAfter))
        return; // the file goes on after a wait
    const DownloadEntry &entry = *m_entries[m_downloadIndex];
    FileLifecycle::Event event = FileLifecycle::Event::BodyComplete;
    if (outcome == TransferWorker::Refused) {
        event = FileLifecycle::Event::BodyRefused;
    } else if (outcome != TransferWorker::Complete) {
        event = FileLifecycle::Event::FetchFailed;
    } else if (entry.fileSize > 0 && received != entry.fileSize) {
        // Only the whole file's digest proves a body of another length; the
        // window's digest says nothing of the bytes outside the window.
        if (entry.audioMd5.isEmpty()) {
            qCInfo(lcSync) << "download refused:" << entry.url << received
                           << "bytes, its record says" << entry.fileSize;
            event = FileLifecycle::Event::BodyRefused;
        } else {
            qCInfo(lcSync) << "length differs from its record:" << entry.url << received << "bytes,"
                           << entry.fileSize << "announced; kept if its whole-file digest matches";
        }
    }
    settle(file, event);
}

void Queue::settle(quint64 file, FileLifecycle::Event event)
{
    using State = FileLifecycle::State;
    const auto flight = std::find_if(m_flights.begin(), m_flights.end(),
                                     [file](const Flight &f) { return f.file == file; });
    if (flight == m_flights.end())
        return; // ended already, or of an earlier run
    const State before = flight->life.handle(event);
    const State after = flight->life.state();
    if (after == before)
        return;
    const std::size_t index = flight->index;
    if (before == State::Fetching) {
        // Its bytes count as done from here: the next file's download
        // starts while this one is written.
        m_endedBytes += std::max<qint64>(m_entries[index]->fileSize, 0);
        // The download is over either way; the writer learns whether it has
        // the whole body, and drops the file (and its temporary) if not.
        if (file == m_downloadFile)
            stopFetching();
        if (m_writer) {
            m_writer->endFile(file, after == State::Writing);
        } else if (after == State::Writing) {
            // Nothing can write it: reported like a failed write, from the
            // event loop, so the run goes on in the usual order.
            QMetaObject::invokeMethod(
                this, [this, file] { settle(file, FileLifecycle::Event::WriterFailed); },
                Qt::QueuedConnection);
        }
    }
    if (flight->life.ended()) {
        m_flights.erase(flight);
        DownloadEntry &entry = *m_entries[index];
        entry.inProgress = false;
        // An interrupted download is not a file of the run's count.
        if (after != State::Dropped) {
            entry.finished = true;
            ++m_done;
            if (after != State::Written) {
                entry.failed = true;
                ++m_failedCount;
            }
            const float value = float(m_done) * 100.0f / float(m_entries.size());
            emit callFunctionWithParam(QStringLiteral("updateProgressBar"), QVariant(value));
            reportDetail();
        }
        qCDebug(lcSync) << "file" << file << FileLifecycle::name(after);
    } else if (after == State::Writing && m_writer) {
        emit writeFileStart();
    }
    advance();
}

void Queue::advance()
{
    // The next file downloads while this one is written. A pending
    // interruption is taken here too, so that a download that has stalled
    // does not keep the run from ending once the writer is done.
    const bool interruptPending = m_interruptRequested && !m_interruptHandled && m_downloadFile;
    if (interruptPending ||
        (!m_downloadFile && !m_runEnded && !m_boxGone && m_next < m_entries.size()))
        process();
    // The files the writer holds need not wait for more.
    if (m_writer && !m_downloadFile)
        m_writer->noFileComing();
    endRunIfDone();
}

void Queue::writeFileComplete()
{
    if (!m_writer)
        return;
    const WriteFileThread::Result result = m_writer->takeResult();
    // A box found gone stops the fetching first, so that the file's end
    // below does not start another download.
    if (result.boxGone)
        boxLost();
    if (result.digestDiffers && fetchAgainFromStart(result.file))
        return;
    settle(result.file,
           result.written ? FileLifecycle::Event::WriterWrote : FileLifecycle::Event::WriterFailed);
}
