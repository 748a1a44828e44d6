#include "sync/TransferWorker.h"

#include "sync/RetryPolicy.h"
#include "sync/SyncLogging.h"
#include "sync/WriteFileThread.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>

namespace {

// What Qt keeps of a body before it is read: large, so that each wake-up
// moves a large piece.
constexpr qint64 replyBufferSize = qint64(4) << 20;
// The most handed to the writer in one piece.
constexpr qint64 readSize = qint64(1) << 20;
// Progress reports: at most one per this many milliseconds.
constexpr qint64 reportInterval = 33;
// The most of a redirect's body read (and dropped) while Qt follows it.
constexpr qint64 redirectBodyLimit = 64 * 1024;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 ||
        status == 308;
}

} // namespace

TransferWorker::TransferWorker(QObject *parent) : QObject(parent), m_silence(this)
{
    m_silence.setSingleShot(true);
    connect(&m_silence, &QTimer::timeout, this, &TransferWorker::silenceExpired);
}

TransferWorker::~TransferWorker()
{
    closeReply();
}

void TransferWorker::fetch(quint64 file, const QString &url, qint64 limit, int transferTimeout,
                           bool mayResume)
{
    closeReply();
    // Made on this thread, for every file: the connection is kept.
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // Follow redirects, but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Not Qt's transfer timeout, which also runs while reading is paused on
    // purpose: the worker's own clock (heard()).
    m_silence.setInterval(std::max(1, transferTimeout));
    // HTTP/1.1 only, Qt 5's default, which Qt 6 changed.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Another try of the same file starts from what reached the writer.
    if (file != m_resumeFile) {
        m_resumeFile = file;
        m_resume = ResumeState(mayResume);
        m_received = 0;
    }
    m_resume.setOffset(m_received);
    m_rangeAsked = m_resume.resumes();
    if (m_rangeAsked) {
        request.setRawHeader("Range", m_resume.rangeHeader());
        const QByteArray validator = m_resume.ifRangeHeader();
        if (!validator.isEmpty())
            request.setRawHeader("If-Range", validator);
    }
    m_bodyPlaced = false;
    m_bodyStart = m_received;
    m_file = file;
    m_limit = limit;
    m_networkDone = false;
    m_dropped = 0;
    m_paused = false;
    m_sinceReport.invalidate();
    m_reply = m_manager->get(request);
    // Qt stops reading from the connection while this much waits unread.
    m_reply->setReadBufferSize(replyBufferSize);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &TransferWorker::checkHeaders);
    connect(m_reply, &QNetworkReply::readyRead, this, &TransferWorker::pump);
    connect(m_reply, &QNetworkReply::finished, this, &TransferWorker::networkFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this] {
        if (!m_paused)
            heard();
    });
    heard();
}

void TransferWorker::heard()
{
    m_silence.start();
}

void TransferWorker::silenceExpired()
{
    if (m_reply && !m_paused)
        end(Failed, QStringLiteral("no data for %1 ms").arg(m_silence.interval()));
}

void TransferWorker::cancel(quint64 file)
{
    if (m_reply && file == m_file)
        closeReply();
}

bool TransferWorker::httpStatusOk() const
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && status.toInt() >= 200 && status.toInt() < 300;
}

void TransferWorker::checkHeaders()
{
    if (!m_reply)
        return;
    heard();
    if (!httpStatusOk()) {
        // An error page: nothing of its body is needed, however long it is
        // or slowly it comes; its status alone says whether another try may
        // mend it (end()). A redirect's own body is Qt's to skip.
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && !isRedirect(status.toInt()))
            end(Failed, QStringLiteral("HTTP status %1").arg(status.toInt()));
        return;
    }
    if (!placeBody())
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && m_bodyStart + length.toLongLong() > m_limit)
        end(Refused,
            QStringLiteral("announces %1 bytes, more than the %2 allowed")
                .arg(m_bodyStart + length.toLongLong())
                .arg(m_limit));
}

bool TransferWorker::placeBody()
{
    if (m_bodyPlaced)
        return true;
    m_bodyPlaced = true;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (m_resume.judge(status, m_reply->rawHeader("Content-Range"), m_rangeAsked)) {
    case ResumeState::Answer::Fail:
        // Nothing of it is kept, and later tries ask for the whole file.
        m_resume.refuseRange();
        end(ConnectionLost,
            QStringLiteral("HTTP status %1 with Content-Range \"%2\", not the rest from byte %3")
                .arg(status)
                .arg(QString::fromLatin1(m_reply->rawHeader("Content-Range").left(100)))
                .arg(m_resume.offset()));
        return false;
    case ResumeState::Answer::StartOver:
        qCInfo(lcSync) << "the whole file again, from its start:" << m_reply->url().toString();
        if (m_writer)
            m_writer->restartFile(m_file);
        m_received = 0;
        m_resume.bodyStarts(m_reply->rawHeader("ETag"), m_reply->rawHeader("Last-Modified"));
        break;
    case ResumeState::Answer::Append:
        if (m_received == 0)
            m_resume.bodyStarts(m_reply->rawHeader("ETag"), m_reply->rawHeader("Last-Modified"));
        else
            qCInfo(lcSync) << "resumed from byte" << m_received << m_reply->url().toString();
        break;
    }
    m_bodyStart = m_received;
    return true;
}

// Moves what has arrived to the writer, as long as the writer keeps up.
void TransferWorker::pump()
{
    if (!m_reply)
        return;
    if (!httpStatusOk()) {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && !isRedirect(status.toInt())) {
            checkHeaders(); // an error page: ends the fetch at once
            return;
        }
        // Not a body to keep (a redirect's): read and drop, a little only.
        while (m_reply->bytesAvailable() > 0) {
            const QByteArray dropped = m_reply->read(readSize);
            if (dropped.isEmpty())
                break;
            m_dropped += dropped.size();
        }
        if (m_dropped > redirectBodyLimit) {
            end(Failed,
                QStringLiteral("a reply body not to keep, longer than %1 bytes")
                    .arg(redirectBodyLimit));
            return;
        }
    } else {
        if (!placeBody())
            return;
        while (m_reply->bytesAvailable() > 0) {
            const qint64 room =
                m_writer ? WriteFileThread::bufferLimit - m_writer->bufferedBytes() : readSize;
            if (room <= 0) {
                // Not the server's silence: the clock waits for bufferDrained().
                m_paused = true;
                m_silence.stop();
                return; // bufferDrained() comes back here
            }
            if (m_paused) {
                m_paused = false;
                heard();
            }
            const QByteArray piece =
                m_reply->read(std::min({m_reply->bytesAvailable(), readSize, room}));
            if (piece.isEmpty())
                break;
            m_received += piece.size();
            if (m_received > m_limit) {
                end(Refused, QStringLiteral("body longer than the %1 bytes allowed").arg(m_limit));
                return;
            }
            if (m_writer)
                m_writer->appendData(m_file, piece);
        }
        report(false);
    }
    if (m_networkDone && m_reply->bytesAvailable() <= 0) {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (m_reply->error() != QNetworkReply::NoError)
            end(Failed, QStringLiteral("transport error: ") + m_reply->errorString());
        else if (!httpStatusOk())
            end(Failed,
                QStringLiteral("HTTP status %1")
                    .arg(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
        else if (length.isValid() && m_bodyStart + length.toLongLong() != m_received)
            end(Failed,
                QStringLiteral("%1 bytes of %2")
                    .arg(m_received)
                    .arg(m_bodyStart + length.toLongLong()));
        else
            end(Complete, QString());
    }
}

void TransferWorker::networkFinished()
{
    if (!m_reply)
        return;
    m_networkDone = true;
    // What is still unread goes to the writer first.
    pump();
}

void TransferWorker::report(bool force)
{
    if (!force && m_sinceReport.isValid() && m_sinceReport.elapsed() < reportInterval)
        return;
    m_sinceReport.start();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    emit progress(m_file, m_received,
                  length.isValid() ? m_bodyStart + length.toLongLong() : qint64(-1));
}

void TransferWorker::end(Outcome outcome, const QString &why)
{
    // Whether another try may mend it: by the transport error and the
    // status alone.
    qint64 retryAfter = -1;
    if (outcome == Failed) {
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        switch (RetryPolicy::classify(m_reply->error(), status)) {
        case RetryPolicy::Kind::Final:
            // A range past the end: the next try asks for the whole file.
            if (status == 416 && m_rangeAsked) {
                m_resume.refuseRange();
                outcome = ConnectionLost;
            }
            break;
        case RetryPolicy::Kind::ConnectionLost:
            outcome = ConnectionLost;
            break;
        case RetryPolicy::Kind::ServiceBusy:
            outcome = ServiceBusy;
            retryAfter = RetryPolicy::retryAfter(m_reply->rawHeader("Retry-After"));
            break;
        }
    }
    if (!why.isEmpty())
        qCInfo(lcSync) << (outcome == Refused      ? "download refused:"
                               : outcome == Failed ? "not downloaded:"
                                                   : "try failed:")
                       << m_reply->url().toString() << why;
    if (outcome == Complete)
        report(true);
    const quint64 file = m_file;
    const qint64 received = m_received;
    closeReply();
    emit fetched(file, int(outcome), received, why, retryAfter);
}

void TransferWorker::closeReply()
{
    m_silence.stop();
    m_paused = false;
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    // A finished reply is left alone: its connection is kept for the next.
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}
