#include "InternetCheck.h"

#include "BuildConfig.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

InternetCheck::InternetCheck(QObject *parent)
    : QObject(parent), m_probeUrl(QString::fromUtf8(BuildConfig::probeUrl))
{
}

InternetCheck::~InternetCheck() = default;

void InternetCheck::setProbeUrl(const QString &url)
{
    m_probeUrl = url;
}

void InternetCheck::testInternet()
{
    // TODO: implemented with the environment checks.
}

void InternetCheck::testInternetCallback(QNetworkReply *reply)
{
    Q_UNUSED(reply)
}
