#pragma once

#include "core/WindowBridge.h"

#include <QObject>
#include <QString>
#include <QVariant>

class QNetworkAccessManager;
class QNetworkReply;

// Connectivity probe: one HTTPS GET of a well-known page; success is a reply
// without network error.
class InternetCheck : public WindowBridge
{
    Q_OBJECT
public:
    explicit InternetCheck(QObject *parent = nullptr);
    ~InternetCheck() override;

    // Probe URL; defaults to the build setting.
    void setProbeUrl(const QString &url);
    // How long a probe may take in all before it counts as failed (ms).
    void setTimeLimit(int milliseconds) { m_timeLimit = milliseconds; }

signals:
    void afterInternetChecks();

public slots:
    void testInternet();
    void testInternetCallback(QNetworkReply *reply);

private:
    QString m_probeUrl;
    QNetworkAccessManager *m_manager = nullptr;
    int m_timeLimit = 30000;
};
