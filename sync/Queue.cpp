#include "Queue.h"

#include "Logging.h"
#include "WriteFileThread.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <algorithm>

Queue::Queue(QObject *parent) : QObject(parent) {}

Queue::~Queue()
{
    // The manager, a child, goes with the queue, and its replies with it.
    if (m_reply)
        m_reply->disconnect(this);
}

void Queue::append(const DownloadEntry &entry)
{
    m_entries.push_back(std::make_unique<DownloadEntry>(entry));
}

void Queue::clear()
{
    m_interruptRequested = false;
    m_entries.clear();
    m_failedCount = 0;
}

void Queue::resetInterruption()
{
    m_interruptRequested = false;
    m_interruptHandled = false;
}

bool Queue::isEmpty() const
{
    return m_entries.empty();
}

void Queue::setWriteFileThread(WriteFileThread *writer)
{
    m_writer = writer;
}

void Queue::setBoxRoot(const QString &root)
{
    if (!m_writer)
        return;
    m_writer->wait();
    m_writer->setBoxRoot(root);
}

QVector<DownloadEntry> Queue::entries() const
{
    QVector<DownloadEntry> out;
    for (const auto &entry : m_entries)
        out.append(*entry);
    return out;
}

DownloadEntry *Queue::currentEntry() const
{
    for (const auto &entry : m_entries)
        if (entry->inProgress)
            return entry.get();
    return nullptr;
}

void Queue::process()
{
    if (m_interruptRequested && !m_interruptHandled) {
        m_interruptHandled = true;
        emit syncInterrupted();
        return;
    }
    for (const auto &entry : m_entries)
        if (entry->started && !entry->finished)
            return; // one file at a time
    for (const auto &entry : m_entries) {
        if (!entry->started && !entry->finished) {
            entry->inProgress = true;
            startDownload(entry->url);
            entry->started = true;
            return;
        }
    }
}

void Queue::interrupt()
{
    // Takes effect at the next progress report of a download or the next
    // process(), whichever comes first.
    m_interruptRequested = true;
}

void Queue::startDownload(const QString &url)
{
    releaseDownload();
    // One manager serves every download: its connections and TLS sessions
    // are reused, and no manager (with its network thread) has to be torn
    // down on the main thread after each file.
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    m_request = QNetworkRequest(QUrl(url, QUrl::TolerantMode));
    // Follow redirects, but never from https to http.
    m_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                           QNetworkRequest::NoLessSafeRedirectPolicy);
    m_request.setTransferTimeout(m_transferTimeout);
    connect(m_manager, SIGNAL(finished(QNetworkReply *)), this,
            SLOT(downloadFileCallback(QNetworkReply *)), Qt::UniqueConnection);
    m_body = QByteArray();
    m_bodyTooLarge = false;
    m_reply = m_manager->get(m_request);
    connect(m_reply, SIGNAL(downloadProgress(qint64, qint64)), this,
            SLOT(downloadFileProgress(qint64, qint64)));
    // The body is taken as it arrives, so it is held once, not twice.
    connect(m_reply, &QNetworkReply::readyRead, this, &Queue::readBody);
}

void Queue::readBody()
{
    if (!m_reply)
        return;
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0)
        return;
    if (m_bodyTooLarge || m_body.size() + available > maxBodySize) {
        m_bodyTooLarge = true;
        m_reply->skip(available);
        return;
    }
    if (m_body.isEmpty()) {
        const qint64 announced =
            m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > 0 && announced <= maxBodySize)
            m_body.reserve(int(announced));
    }
    const int oldSize = m_body.size();
    m_body.resize(oldSize + int(available));
    const qint64 got = m_reply->read(m_body.data() + oldSize, available);
    m_body.resize(oldSize + int(std::max<qint64>(got, 0)));
}

void Queue::releaseDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_body = QByteArray();
}

void Queue::downloadFileProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // An unknown (-1) or zero total gives no meaningful share: show 0.
    float value = 0.0f;
    if (bytesTotal > 0)
        value = std::min(100.0f, std::max(0.0f, float(bytesReceived) * 100.0f / float(bytesTotal)));
    emit callFunctionWithParam(QStringLiteral("updateSingleFileProgressBar"), QVariant(value));

    if (m_interruptRequested && !m_interruptHandled) {
        if (m_manager)
            disconnect(m_manager, SIGNAL(finished(QNetworkReply *)), this,
                       SLOT(downloadFileCallback(QNetworkReply *)));
        m_interruptHandled = true;
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
        }
        releaseDownload();
        qCInfo(lcSync) << "download interrupted";
        emit syncInterrupted();
    }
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
        releaseDownload();
        return;
    }
    readBody();

    DownloadEntry *entry = currentEntry();
    const QString path = entry ? entry->targetPath : QString();
    const QString md5 = entry ? entry->audioMd5 : QString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString failure;
    if (reply->error() != QNetworkReply::NoError)
        failure = QStringLiteral("transport error: ") + reply->errorString();
    else if (status >= 300)
        failure = QStringLiteral("HTTP status %1").arg(status);
    else if (m_bodyTooLarge)
        failure = QStringLiteral("body too large");

    const QByteArray body = m_body;
    releaseDownload();

    if (!failure.isEmpty() || !m_writer) {
        qCInfo(lcSync) << "not downloaded:" << reply->url().toString() << failure;
        // Reported like a finished write, from the event loop, so the run
        // goes on with the next file in the usual order.
        QMetaObject::invokeMethod(this, [this] { fileDone(false); }, Qt::QueuedConnection);
        return;
    }
    // The previous write has reported; let its thread end before the next start.
    m_writer->wait();
    m_writer->setData(path, body);
    m_writer->setExpectedMd5(md5);
    emit writeFileStart();
}

void Queue::writeFileComplete()
{
    if (m_writer && m_writer->lastWriteFoundNoBox()) {
        // Nothing more can be written, so nothing more is fetched: the files
        // not yet started count as not copied and the run ends now.
        for (const auto &e : m_entries) {
            if (!e->started && !e->finished) {
                e->finished = true;
                ++m_failedCount;
            }
        }
    }
    fileDone(m_writer ? m_writer->lastWriteSucceeded() : false);
}

void Queue::fileDone(bool written)
{
    DownloadEntry *entry = currentEntry();
    if (!entry)
        return; // nothing of this run was in flight
    if (!written)
        ++m_failedCount;
    entry->inProgress = false;
    entry->finished = true;

    int done = 0;
    bool pending = false;
    for (const auto &e : m_entries) {
        if (e->started && e->finished)
            ++done;
        if (!e->started && !e->finished)
            pending = true;
    }
    const float value = float(done) * 100.0f / float(m_entries.size());
    emit callFunctionWithParam(QStringLiteral("updateProgressBar"), QVariant(value));
    if (pending)
        process();
    else
        emit syncCompleted();
}
