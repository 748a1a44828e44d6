#include "sync/RetryPolicy.h"

#include <QLocale>
#include <algorithm>

RetryPolicy::Kind RetryPolicy::classify(QNetworkReply::NetworkError error, int httpStatus)
{
    // A status outside 2xx decides alone: the error Qt derives from it says
    // no more.
    if (httpStatus > 0 && (httpStatus < 200 || httpStatus > 299)) {
        switch (httpStatus) {
        case 408:
        case 429:
        case 500:
        case 502:
        case 503:
        case 504:
            return Kind::ServiceBusy;
        default:
            return Kind::Final; // any other 4xx or 5xx, a redirect not followed
        }
    }
    switch (error) {
    case QNetworkReply::NoError: // the body ended before its length
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer timeout
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError: // a reset among others
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
        return Kind::ConnectionLost;
    default:
        // TLS, a redirect that lowers security, too many redirects, an
        // unknown host or protocol: the same again next time.
        return Kind::Final;
    }
}

qint64 RetryPolicy::backoff(int retry)
{
    switch (retry) {
    case 1:
        return 1000;
    case 2:
        return 3000;
    default:
        return 9000;
    }
}

qint64 RetryPolicy::retryAfter(const QByteArray &value, const QDateTime &now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return -1;
    bool number = false;
    const qlonglong seconds = text.toLongLong(&number);
    if (number)
        return seconds < 0 ? -1 : std::min<qint64>(seconds, maxRetryAfter / 1000) * 1000;
    // An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT".
    QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(text.left(64)),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!when.isValid())
        return -1;
    when.setTimeSpec(Qt::UTC);
    return std::clamp<qint64>(now.msecsTo(when), 0, maxRetryAfter);
}

qint64 RetryPolicy::nextTry(qint64 retryAfterMs, bool bodyArrived)
{
    if (m_retries >= maxRetries)
        return -1;
    ++m_retries;
    if (retryAfterMs >= 0)
        return std::min(retryAfterMs, maxRetryAfter);
    return bodyArrived ? resumeWait : backoff(m_retries);
}

bool RetryPolicy::retryAfterDigestMismatch()
{
    if (m_digestRetried)
        return false;
    m_digestRetried = true;
    return true;
}
