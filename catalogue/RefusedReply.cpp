#include "catalogue/RefusedReply.h"

#include <QMetaObject>

RefusedReply::RefusedReply(QNetworkAccessManager::Operation operation,
                           const QNetworkRequest &request, NetworkError error, const QString &why,
                           QObject *parent)
    : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    // Opening clears the error text, so it comes first.
    open(QIODevice::ReadOnly);
    setError(error, why);
    setFinished(true);
    // Reported later, as the network would: the caller connects to the
    // reply only after it has it.
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            emit errorOccurred(error);
            emit finished();
        },
        Qt::QueuedConnection);
}

qint64 RefusedReply::readData(char *, qint64)
{
    return -1;
}
