#include "checks/InternetCheck.h"

#include "checks/ChecksLogging.h"
#include "core/BuildConfig.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

InternetCheck::InternetCheck(QObject *parent)
    : WindowBridge(parent), m_probeUrl(QString::fromUtf8(BuildConfig::probeUrl))
{ }

// The newest manager is a child of this object and goes with it.
InternetCheck::~InternetCheck() = default;

void InternetCheck::setProbeUrl(const QString &url)
{
    m_probeUrl = url;
}

void InternetCheck::testInternet()
{
    // Only the newest probe counts. The previous manager is released here; a
    // probe of it still under way is dropped unanswered with it. Deferred,
    // since this may run inside a slot that the old manager's signal called.
    if (m_manager) {
        m_manager->disconnect(this);
        m_manager->deleteLater();
    }

    m_manager = new QNetworkAccessManager(this);
    connect(m_manager, SIGNAL(finished(QNetworkReply *)), this,
            SLOT(testInternetCallback(QNetworkReply *)));
    QNetworkRequest request(QUrl(m_probeUrl, QUrl::TolerantMode));
    // A redirect is an answer and is not followed; HTTP/1.1 only. Both are
    // Qt 5's defaults and set here so that Qt 6 (which follows redirects and
    // offers HTTP/2) sends the same.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply *reply = m_manager->get(request);
    qCDebug(lcChecks) << "probe sent:" << m_probeUrl;
    // A probe that never ends (silent or trickling server) fails after the
    // time limit, so the user gets the internet error screen and its retry.
    // The timer belongs to the reply and goes with it.
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    limit->start(m_timeLimit);
}

void InternetCheck::testInternetCallback(QNetworkReply *reply)
{
    if (!reply)
        return;
    if (QNetworkAccessManager *manager = reply->manager())
        disconnect(manager, SIGNAL(finished(QNetworkReply *)), this,
                   SLOT(testInternetCallback(QNetworkReply *)));

    // Only the transport counts: any status code or body is a working
    // connection.
    if (reply->error() == QNetworkReply::NoError) {
        qCDebug(lcChecks) << "probe answered: online";
        emit afterInternetChecks();
    } else {
        qCDebug(lcChecks) << "probe failed:" << reply->errorString();
        emit callFunction(QStringLiteral("internetError"));
    }

    reply->deleteLater();
}
