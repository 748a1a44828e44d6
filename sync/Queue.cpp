#include "sync/Queue.h"

#include "sync/SyncLogging.h"
#include "sync/WriteFileThread.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <algorithm>

namespace {

// What Qt keeps of a body before the queue has read it, and the most read
// from it at once.
constexpr qint64 replyBufferSize = qint64(1) << 20;
constexpr qint64 readSize = qint64(256) << 10;

} // namespace

Queue::Queue(QObject *parent) : QObject(parent) { }

Queue::~Queue()
{
    // The manager, a child, goes with the queue, and its replies with it.
    if (m_reply)
        m_reply->disconnect(this);
    if (m_writer && m_downloadFile)
        m_writer->endFile(m_downloadFile, false);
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
    m_next = 0;
    m_done = 0;
    m_failedCount = 0;
    m_runEnded = false;
    m_boxGone = false;
}

void Queue::resetInterruption()
{
    m_interruptRequested = false;
    m_interruptHandled = false;
    m_runEnded = false;
}

bool Queue::isEmpty() const
{
    return m_entries.empty();
}

void Queue::setWriteFileThread(WriteFileThread *writer)
{
    if (m_writer)
        m_writer->disconnect(this);
    m_writer = writer;
    if (m_writer) {
        connect(m_writer, &WriteFileThread::bufferDrained, this, &Queue::pump,
                Qt::QueuedConnection);
        connect(m_writer, &WriteFileThread::boxLost, this, &Queue::boxLost, Qt::QueuedConnection);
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
        if (m_reply)
            settle(m_downloadFile, FileLifecycle::Event::Interrupted);
        else
            endRunIfDone();
        return;
    }
    if (m_reply || m_boxGone || m_interruptHandled)
        return; // one download at a time; nothing after the end
    while (m_next < m_entries.size() && (m_entries[m_next]->started || m_entries[m_next]->finished))
        ++m_next;
    if (m_next >= m_entries.size())
        return;
    // Nothing is fetched for a box that is gone or another one.
    if (m_writer && !m_writer->checkBox()) {
        boxLost();
        return;
    }
    DownloadEntry &entry = *m_entries[m_next];
    entry.inProgress = true;
    startDownload(m_next);
    entry.started = true;
    ++m_next;
}

void Queue::interrupt()
{
    // Takes effect at the next progress report of a download or the next
    // process(), whichever comes first.
    m_interruptRequested = true;
}

void Queue::startDownload(std::size_t index)
{
    closeReply();
    const DownloadEntry &entry = *m_entries[index];
    // One manager serves every download: its connections and TLS sessions
    // are reused, and no manager (with its network thread) has to be torn
    // down on the main thread after each file.
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    m_request = QNetworkRequest(QUrl(entry.url, QUrl::TolerantMode));
    // Follow redirects, but never from https to http.
    m_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                           QNetworkRequest::NoLessSafeRedirectPolicy);
    m_request.setTransferTimeout(m_transferTimeout);
    connect(m_manager, SIGNAL(finished(QNetworkReply *)), this,
            SLOT(downloadFileCallback(QNetworkReply *)), Qt::UniqueConnection);

    m_downloadIndex = index;
    m_received = 0;
    m_networkDone = false;
    // The service's size is a promise: nothing longer is taken, unless the
    // whole file's digest is there to prove the body; and nothing a FAT
    // volume cannot hold.
    m_limit = entry.fileSize > 0 && entry.audioMd5.isEmpty()
        ? std::min(entry.fileSize, WriteFileThread::maxFileSize)
        : WriteFileThread::maxFileSize;
    m_downloadFile = m_writer
        ? m_writer->beginFile(entry.targetPath, entry.audioMd5, entry.audioFastMd5)
        : m_nextOwnFile++;
    m_flights.push_back({index, m_downloadFile, FileLifecycle()});

    m_reply = m_manager->get(m_request);
    // Qt stops reading from the connection while this much waits unread.
    m_reply->setReadBufferSize(replyBufferSize);
    connect(m_reply, SIGNAL(downloadProgress(qint64, qint64)), this,
            SLOT(downloadFileProgress(qint64, qint64)));
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Queue::checkHeaders);
    connect(m_reply, &QNetworkReply::readyRead, this, &Queue::pump);
}

bool Queue::httpStatusOk() const
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && status.toInt() >= 200 && status.toInt() < 300;
}

void Queue::checkHeaders()
{
    if (!m_reply || !httpStatusOk())
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > m_limit)
        refuse(QStringLiteral("announces %1 bytes, more than the %2 allowed")
                   .arg(length.toLongLong())
                   .arg(m_limit));
}

// Moves what has arrived to the writer, as long as the writer keeps up.
void Queue::pump()
{
    if (!m_reply)
        return;
    if (!httpStatusOk()) {
        // Not a body to keep (an error page): read and drop.
        while (m_reply->bytesAvailable() > 0 && !m_reply->read(readSize).isEmpty()) { }
    } else {
        while (m_reply->bytesAvailable() > 0) {
            if (m_writer && m_writer->bufferedBytes() >= WriteFileThread::bufferLimit)
                return; // bufferDrained() comes back here
            const QByteArray chunk = m_reply->read(std::min(m_reply->bytesAvailable(), readSize));
            if (chunk.isEmpty())
                break;
            m_received += chunk.size();
            if (m_received > m_limit) {
                refuse(QStringLiteral("body longer than the %1 bytes allowed").arg(m_limit));
                return;
            }
            if (m_writer)
                m_writer->appendData(m_downloadFile, chunk);
        }
    }
    if (m_networkDone && m_reply->bytesAvailable() <= 0)
        completeDownload();
}

// Ends the current download as refused at once, whether or not the network
// has finished with it: nothing of it is written.
void Queue::refuse(const QString &why)
{
    if (!m_reply)
        return;
    qCInfo(lcSync) << "download refused:" << m_reply->url().toString() << why;
    settle(m_downloadFile, FileLifecycle::Event::BodyRefused);
}

void Queue::downloadFileProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // An unknown (-1) or zero total gives no meaningful share: show 0.
    float value = 0.0f;
    if (bytesTotal > 0)
        value = std::min(100.0f, std::max(0.0f, float(bytesReceived) * 100.0f / float(bytesTotal)));
    emit callFunctionWithParam(QStringLiteral("updateSingleFileProgressBar"), QVariant(value));

    if (m_writer && m_writer->boxGone() && !m_boxGone) {
        boxLost();
        return;
    }
    if (m_interruptRequested && !m_interruptHandled) {
        m_interruptHandled = true;
        qCInfo(lcSync) << "download interrupted";
        if (m_reply)
            settle(m_downloadFile, FileLifecycle::Event::Interrupted);
        else
            endRunIfDone();
    }
}

// Drops the current download without ending its file (the run is being
// cleared): the reply is closed and the writer drops the file.
void Queue::dropDownload()
{
    if (!m_reply)
        return;
    closeReply();
    if (m_writer)
        m_writer->endFile(m_downloadFile, false);
    m_downloadFile = 0;
}

void Queue::closeReply()
{
    if (!m_reply)
        return;
    if (m_manager)
        disconnect(m_manager, SIGNAL(finished(QNetworkReply *)), this,
                   SLOT(downloadFileCallback(QNetworkReply *)));
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    // A finished reply is left alone: its connection is kept for the next.
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

void Queue::downloadFileCallback(QNetworkReply *reply)
{
    if (m_manager)
        disconnect(m_manager, SIGNAL(finished(QNetworkReply *)), this,
                   SLOT(downloadFileCallback(QNetworkReply *)));
    if (reply != m_reply) {
        // Not the current download (left over from an earlier one).
        if (reply)
            reply->deleteLater();
        return;
    }
    m_networkDone = true;
    // What is still unread goes to the writer first; pump() completes.
    pump();
}

void Queue::completeDownload()
{
    QNetworkReply *reply = m_reply;
    const DownloadEntry &entry = *m_entries[m_downloadIndex];
    FileLifecycle::Event event = FileLifecycle::Event::BodyComplete;
    QString failure;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (reply->error() != QNetworkReply::NoError)
        failure = QStringLiteral("transport error: ") + reply->errorString();
    else if (!httpStatusOk())
        failure = QStringLiteral("HTTP status %1").arg(status.toInt());
    else if (length.isValid() && length.toLongLong() != m_received)
        failure = QStringLiteral("%1 bytes of %2").arg(m_received).arg(length.toLongLong());
    if (!failure.isEmpty()) {
        event = FileLifecycle::Event::FetchFailed;
    } else if (entry.fileSize > 0 && m_received != entry.fileSize) {
        // Only the whole file's digest proves a body of another length; the
        // window's digest says nothing of the bytes outside the window.
        if (entry.audioMd5.isEmpty()) {
            failure =
                QStringLiteral("%1 bytes, its record says %2").arg(m_received).arg(entry.fileSize);
            event = FileLifecycle::Event::BodyRefused;
        } else {
            qCInfo(lcSync) << "length differs from its record:" << reply->url().toString()
                           << m_received << "bytes," << entry.fileSize
                           << "announced; kept if its whole-file digest matches";
        }
    }
    if (!failure.isEmpty())
        qCInfo(lcSync) << "not downloaded:" << reply->url().toString() << failure;
    settle(m_downloadFile, event);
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
        // The download is over either way; the writer learns whether it has
        // the whole body, and drops the file (and its temporary) if not.
        if (file == m_downloadFile) {
            closeReply();
            m_downloadFile = 0;
        }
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
            if (after != State::Written)
                ++m_failedCount;
            const float value = float(m_done) * 100.0f / float(m_entries.size());
            emit callFunctionWithParam(QStringLiteral("updateProgressBar"), QVariant(value));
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
    const bool interruptPending = m_interruptRequested && !m_interruptHandled && m_reply;
    if (interruptPending || (!m_reply && !m_runEnded && !m_boxGone && m_next < m_entries.size()))
        process();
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
    settle(result.file,
           result.written ? FileLifecycle::Event::WriterWrote : FileLifecycle::Event::WriterFailed);
}

void Queue::boxLost()
{
    if (m_boxGone || m_runEnded || m_entries.empty())
        return;
    m_boxGone = true;
    // Nothing more can be written, so nothing more is fetched: the files not
    // yet started count as not copied, the download under way stops, and the
    // run ends once the writer has reported what it holds.
    for (std::size_t i = m_next; i < m_entries.size(); ++i) {
        if (!m_entries[i]->started && !m_entries[i]->finished) {
            m_entries[i]->finished = true;
            ++m_failedCount;
        }
    }
    m_next = m_entries.size();
    if (m_reply)
        settle(m_downloadFile, FileLifecycle::Event::BoxGone);
    else
        endRunIfDone();
}

// The one place where a run ends.
void Queue::endRunIfDone()
{
    // An empty list is a run cleared by the controller: it has ended.
    if (m_runEnded || m_reply || !m_flights.empty() || m_entries.empty())
        return;
    if (m_interruptHandled) {
        m_runEnded = true;
        emit syncInterrupted();
        return;
    }
    bool pending = false;
    for (std::size_t i = m_next; i < m_entries.size() && !pending; ++i)
        pending = !m_entries[i]->started && !m_entries[i]->finished;
    if (pending)
        return;
    m_runEnded = true;
    emit syncCompleted();
}
