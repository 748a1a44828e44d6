#pragma once

#include <QNetworkAccessManager>

// The network access of the window's pictures. Every address the service
// gives is hostile, and so is every address a picture's server redirects
// to: only an https GET (or HEAD) is sent, and a reply whose body grows past
// maxBodySize, or that has not arrived whole within timeoutMs, is aborted.
// The picture then fails to load and its tile shows the placeholder.
//
// Redirects are never followed here but handed back to the picture loader,
// which asks this manager again for the next address: every hop is checked
// the same way, whatever Qt's default redirect policy is.
//
// TLS is the default configuration's: verification on, with the extra CA
// of the build.
class PictureNetworkManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    struct Limits
    {
        // Far above any tile's picture.
        qint64 maxBodySize = qint64(16) << 20;
        // From the request to the body's last byte, redirects each counted
        // on their own.
        int timeoutMs = 30000;
    };

    explicit PictureNetworkManager(const Limits &limits, QObject *parent = nullptr);

    Limits limits() const { return m_limits; }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    void guard(QNetworkReply *reply) const;

    Limits m_limits;
};
