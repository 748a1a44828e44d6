#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>

// A reply to a request that is never sent: it fails with the given error
// once control returns to the event loop, as a reply that failed on the
// network would, and has no body.
class RefusedReply : public QNetworkReply
{
    Q_OBJECT
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                 NetworkError error, const QString &why, QObject *parent = nullptr);

    void abort() override { }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
};
