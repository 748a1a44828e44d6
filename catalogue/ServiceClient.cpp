#include "catalogue/ServiceClient.h"

#include "catalogue/CatalogueLogging.h"
#include "catalogue/ServiceReply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace {
const char *const tooLargeProperty = "fablemoorTooLarge";
const char *const languageProperty = "fablemoorLanguage";
} // namespace

ServiceClient::ServiceClient(QObject *parent) : QObject(parent) { }

ServiceClient::~ServiceClient() = default;

void ServiceClient::setBaseUrl(const QString &baseUrl)
{
    m_baseUrl = baseUrl;
}

void ServiceClient::setTransferTimeout(int milliseconds)
{
    m_transferTimeout = milliseconds;
}

QNetworkAccessManager *ServiceClient::currentManager() const
{
    return m_currentManager;
}

void ServiceClient::buildRequest(const QString &pathAndQuery)
{
    // One manager per request, so that requests in flight together each reach
    // their own callback. It is parented only so that one still waiting at
    // shutdown is freed; readReply() releases it once its reply is handled.
    m_currentManager = new QNetworkAccessManager(this);

    // Nothing is percent-encoded here: codes go out as they are.
    m_request = QNetworkRequest(QUrl(m_baseUrl + pathAndQuery, QUrl::TolerantMode));
    m_request.setHeader(QNetworkRequest::ContentTypeHeader,
                        QByteArrayLiteral("application/x-www-form-urlencoded"));
    m_request.setTransferTimeout(m_transferTimeout);
    // No redirects followed, HTTP/1.1 only: Qt 5's defaults, which Qt 6
    // changed, set here so that both send the same.
    m_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                           QNetworkRequest::ManualRedirectPolicy);
    m_request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
}

QNetworkReply *ServiceClient::send(const QByteArray &verb, const QByteArray &body)
{
    QNetworkReply *reply =
        verb == "POST" ? m_currentManager->post(m_request, body) : m_currentManager->get(m_request);
    qCDebug(lcCatalogue) << "request sent:" << verb.constData() << m_request.url().toString();
    // Every value from the service is hostile, its size included: a body
    // that announces or brings more than the cap ends the request at once,
    // so neither an endless body nor a huge one is held in memory.
    auto guard = [reply](qint64 received) {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (received <= ServiceReply::maxBodySize && announced <= ServiceReply::maxBodySize)
            return;
        if (reply->property(tooLargeProperty).toBool())
            return;
        reply->setProperty(tooLargeProperty, true);
        qCInfo(lcCatalogue) << "reply too large, aborted:" << reply->url().toString();
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [guard] { guard(0); });
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [guard](qint64 received, qint64) { guard(received); });
    return reply;
}

ServiceReply ServiceClient::readReply(QNetworkReply *reply, QObject *receiver)
{
    ServiceReply out;
    if (!reply)
        return out;

    QNetworkAccessManager *manager = reply->manager();
    if (manager && receiver)
        manager->disconnect(receiver);

    // The transport status is not looked at: a failed request has an empty
    // body and reads as code 0.
    if (reply->property(tooLargeProperty).toBool() ||
        reply->bytesAvailable() > ServiceReply::maxBodySize) {
        out.tooLarge = true;
        qCDebug(lcCatalogue) << "reply too large, dropped:" << reply->url().toString();
    } else {
        out = ServiceReply::fromBody(reply->readAll());
        qCDebug(lcCatalogue) << "reply:" << reply->url().toString() << "code" << out.code
                             << "records" << out.data.size();
    }

    reply->deleteLater();
    // Only managers made by buildRequest() are ours to release; the reply,
    // their child, goes with them.
    if (manager && manager->parent() == this) {
        if (m_currentManager == manager)
            m_currentManager = nullptr;
        manager->deleteLater();
    }
    return out;
}

QNetworkReply *ServiceClient::requestCharacters(const QString &language, bool joker)
{
    buildRequest(QStringLiteral("/characters?language_code=") + language +
                 (joker ? QStringLiteral("&joker=1") : QString()));
    QNetworkReply *reply = send("GET");
    reply->setProperty(languageProperty, language);
    return reply;
}

QNetworkReply *ServiceClient::requestAudioList(const QList<int> &ids, const QString &code,
                                               const QString &language,
                                               QNetworkRequest::Priority priority)
{
    buildRequest(QStringLiteral("/da/audio?language_code=") + language);
    m_request.setPriority(priority);
    QNetworkReply *reply = send("POST", audioListBody(ids, code));
    reply->setProperty(languageProperty, language);
    return reply;
}

QString ServiceClient::languageOf(const QNetworkReply *reply)
{
    return reply ? reply->property(languageProperty).toString() : QString();
}

QByteArray ServiceClient::audioListBody(const QList<int> &ids, const QString &code)
{
    QByteArray body;
    for (int id : ids)
        body += QByteArrayLiteral("&ids[]=") + QByteArray::number(id);
    if (!code.isEmpty())
        body += QByteArrayLiteral("&joker=") + formEncoded(code);
    return body;
}

QByteArray ServiceClient::formEncoded(const QString &value)
{
    // application/x-www-form-urlencoded: blanks become '+', every byte other
    // than letters, digits and "-._~" is percent-encoded (UTF-8).
    QByteArray out = QUrl::toPercentEncoding(value, QByteArrayLiteral(" "));
    out.replace(' ', '+');
    return out;
}
