#include "catalogue/PictureNetworkManager.h"

#include "catalogue/CatalogueLogging.h"
#include "catalogue/RefusedReply.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <algorithm>

PictureNetworkManager::PictureNetworkManager(const Limits &limits, QObject *parent)
    : QNetworkAccessManager(parent), m_limits(limits)
{ }

QNetworkReply *PictureNetworkManager::createRequest(Operation operation,
                                                    const QNetworkRequest &request,
                                                    QIODevice *outgoingData)
{
    const QUrl url = request.url();
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        qCInfo(lcCatalogue) << "picture refused, not https:" << url.toString();
        return new RefusedReply(operation, request, QNetworkReply::ProtocolUnknownError,
                                QStringLiteral("pictures come over https only"), this);
    }
    if (operation != GetOperation && operation != HeadOperation) {
        qCInfo(lcCatalogue) << "picture request refused, not a GET:" << url.toString();
        return new RefusedReply(operation, request, QNetworkReply::ProtocolInvalidOperationError,
                                QStringLiteral("pictures are only fetched"), this);
    }
    QNetworkRequest checked(request);
    // A redirect comes back to the loader as it is, which asks again for its
    // target here. Followed inside the manager (Qt 6's default), the next hop
    // would not pass this check.
    checked.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, checked, outgoingData);
    guard(reply);
    return reply;
}

void PictureNetworkManager::guard(QNetworkReply *reply) const
{
    const qint64 cap = m_limits.maxBodySize;
    // The loader reads the body only once it is complete, so what waits
    // unread is all that has come; Qt keeps it in memory until then.
    auto checkSize = [reply, cap](qint64 received) {
        if (reply->isFinished())
            return;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (std::max({received, reply->bytesAvailable(), announced}) <= cap)
            return;
        qCInfo(lcCatalogue) << "picture larger than" << cap
                            << "bytes, aborted:" << reply->url().toString();
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [checkSize] { checkSize(0); });
    connect(reply, &QNetworkReply::readyRead, reply, [checkSize] { checkSize(0); });
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [checkSize](qint64 received, qint64) { checkSize(received); });

    // A server that stops sending, or sends a byte now and then, would hold
    // one of the loader's few connections and the tile's loading indicator
    // for good.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply] {
        if (reply->isFinished())
            return;
        qCInfo(lcCatalogue) << "picture not complete in time, aborted:" << reply->url().toString();
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(m_limits.timeoutMs);
}
