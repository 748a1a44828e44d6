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
    stopDownload();
    m_interruptRequested = false;
    m_entries.clear();
    m_inWriter.clear();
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
        stopDownload();
        qCInfo(lcSync) << "synchronisation interrupted";
        // A file still being written is finished first.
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
    releaseDownload();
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
    // HTTP/1.1 only, Qt 5's default, which Qt 6 changed.
    m_request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    connect(m_manager, SIGNAL(finished(QNetworkReply *)), this,
            SLOT(downloadFileCallback(QNetworkReply *)), Qt::UniqueConnection);

    m_downloadIndex = index;
    m_received = 0;
    m_networkDone = false;
    m_refusal.clear();
    // The service's size is a promise: nothing longer is taken, and nothing
    // a FAT volume cannot hold.
    m_limit = entry.fileSize > 0 ? std::min(entry.fileSize, WriteFileThread::maxFileSize)
                                 : WriteFileThread::maxFileSize;
    m_downloadFile =
        m_writer ? m_writer->beginFile(entry.targetPath, entry.audioMd5, entry.audioFastMd5) : 0;
    m_inWriter.push_back({index, m_downloadFile});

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
    if (!m_refusal.isEmpty() || !httpStatusOk()) {
        // Not a body to keep (an error page, or refused): read and drop.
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

// Ends the current download as a failure at once: nothing of it is written.
void Queue::refuse(const QString &why)
{
    if (!m_reply || !m_refusal.isEmpty())
        return;
    m_refusal = why;
    qCInfo(lcSync) << "download refused:" << m_reply->url().toString() << why;
    // finished() follows, with the file counted as not copied.
    m_reply->abort();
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
        stopDownload();
        qCInfo(lcSync) << "download interrupted";
        endRunIfDone();
    }
}

// Drops the current download: its reply is aborted and the writer drops the
// file; the writer's report of it is not waited for.
void Queue::stopDownload()
{
    if (!m_reply)
        return;
    if (m_manager)
        disconnect(m_manager, SIGNAL(finished(QNetworkReply *)), this,
                   SLOT(downloadFileCallback(QNetworkReply *)));
    m_reply->disconnect(this);
    m_reply->abort();
    if (m_writer)
        m_writer->endFile(m_downloadFile, false);
    const quint64 dropped = m_downloadFile;
    m_inWriter.erase(std::remove_if(m_inWriter.begin(), m_inWriter.end(),
                                    [dropped](const InWriter &w) { return w.file == dropped; }),
                     m_inWriter.end());
    releaseDownload();
}

void Queue::releaseDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_downloadFile = 0;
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
    if (m_interruptHandled) {
        stopDownload();
        return;
    }
    m_networkDone = true;
    // What is still unread goes to the writer first; pump() completes.
    pump();
}

void Queue::completeDownload()
{
    QNetworkReply *reply = m_reply;
    QString failure = m_refusal;
    if (failure.isEmpty()) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->error() != QNetworkReply::NoError)
            failure = QStringLiteral("transport error: ") + reply->errorString();
        else if (!httpStatusOk())
            failure = QStringLiteral("HTTP status %1").arg(status.toInt());
        else if (length.isValid() && length.toLongLong() != m_received)
            failure = QStringLiteral("%1 bytes of %2").arg(m_received).arg(length.toLongLong());
    }
    if (!failure.isEmpty())
        qCInfo(lcSync) << "not downloaded:" << reply->url().toString() << failure;
    const quint64 file = m_downloadFile;
    releaseDownload();
    if (m_writer) {
        m_writer->endFile(file, failure.isEmpty());
        // The writer has the whole body now.
        if (failure.isEmpty())
            emit writeFileStart();
    } else {
        // Nothing can write it: reported like a failed write, from the event
        // loop, so the run goes on in the usual order.
        QMetaObject::invokeMethod(this, "writeFileComplete", Qt::QueuedConnection);
    }
    // The next file downloads while this one is written.
    if (m_next < m_entries.size() && !m_runEnded)
        process();
}

void Queue::writeFileComplete()
{
    WriteFileThread::Result result;
    if (m_writer) {
        result = m_writer->takeResult();
    } else if (!m_inWriter.empty()) {
        result.file = m_inWriter.front().file;
    }
    if (m_inWriter.empty() || m_inWriter.front().file != result.file)
        return; // a file dropped earlier, or of an earlier run
    const std::size_t index = m_inWriter.front().index;
    m_inWriter.pop_front();
    DownloadEntry &entry = *m_entries[index];
    if (!result.written)
        ++m_failedCount;
    entry.inProgress = false;
    entry.finished = true;
    ++m_done;
    const float value = float(m_done) * 100.0f / float(m_entries.size());
    emit callFunctionWithParam(QStringLiteral("updateProgressBar"), QVariant(value));

    if (result.boxGone)
        boxLost();
    else if (!m_reply && m_next < m_entries.size())
        process(); // may end the run as interrupted
    endRunIfDone();
}

void Queue::boxLost()
{
    if (m_boxGone || m_runEnded || m_entries.empty())
        return;
    m_boxGone = true;
    // Nothing more can be written, so nothing more is fetched: the download
    // under way stops, the files not yet started count as not copied, and
    // the run ends once the writer has reported what it holds.
    if (m_reply) {
        const std::size_t index = m_downloadIndex;
        stopDownload();
        DownloadEntry &entry = *m_entries[index];
        entry.inProgress = false;
        entry.finished = true;
        ++m_failedCount;
    }
    for (std::size_t i = m_next; i < m_entries.size(); ++i) {
        if (!m_entries[i]->started && !m_entries[i]->finished) {
            m_entries[i]->finished = true;
            ++m_failedCount;
        }
    }
    m_next = m_entries.size();
    endRunIfDone();
}

void Queue::endRunIfDone()
{
    if (m_runEnded || m_reply || !m_inWriter.empty())
        return;
    if (m_interruptHandled) {
        m_runEnded = true;
        emit syncInterrupted();
        return;
    }
    bool pending = false;
    for (std::size_t i = m_next; i < m_entries.size() && !pending; ++i)
        pending = !m_entries[i]->started && !m_entries[i]->finished;
    if (pending || m_entries.empty())
        return;
    m_runEnded = true;
    emit syncCompleted();
}
