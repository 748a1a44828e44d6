#pragma once

#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class ServiceReply;

// Client of the story service: builds each request on a network manager of
// its own, issues it with its body kept within ServiceReply::maxBodySize, and
// reads the reply.
class ServiceClient : public QObject
{
    Q_OBJECT
public:
    explicit ServiceClient(QObject *parent = nullptr);
    // Managers of requests still under way are children of this object and
    // go with it.
    ~ServiceClient() override;

    void setBaseUrl(const QString &baseUrl);
    // How long a request may go without any data before it is given up (ms).
    void setTransferTimeout(int milliseconds);

    // Builds the request for baseUrl + pathAndQuery on a new network manager.
    void buildRequest(const QString &pathAndQuery);
    // The manager and request that the latest buildRequest() made; the
    // manager is cleared once its reply is read.
    QNetworkAccessManager *currentManager() const;
    const QNetworkRequest &currentRequest() const { return m_request; }
    // Issues the request that the latest buildRequest() made (verb "GET" or
    // "POST") and keeps its body within ServiceReply::maxBodySize: a reply
    // that announces or sends more is aborted and reads as too large.
    QNetworkReply *send(const QByteArray &verb, const QByteArray &body = QByteArray());
    // Disconnects the reply's manager from receiver (when given), parses the
    // body and schedules the reply and its manager for deletion (deferred:
    // both stay usable until control returns to the event loop). Never
    // fails: an unreadable reply reads as code 0.
    ServiceReply readReply(QNetworkReply *reply, QObject *receiver = nullptr);

    // The requests of the story service, each built here only. The reply's
    // manager emits finished() once it has arrived; languageOf() tells the
    // language it was asked in.
    //
    // The catalogue (GET /characters?language_code=L), or with joker the
    // custom character (the same with "&joker=1").
    QNetworkReply *requestCharacters(const QString &language, bool joker = false);
    // The audio files of these characters and, when code is not empty, of the
    // custom character it unlocks (POST /da/audio?language_code=L with the
    // body "&ids[]=1&ids[]=2&joker=CODE").
    // priority orders it among requests waiting for a connection.
    QNetworkReply *
    requestAudioList(const QList<int> &ids, const QString &code, const QString &language,
                     QNetworkRequest::Priority priority = QNetworkRequest::NormalPriority);
    // Null for a reply not made by these requests.
    static QString languageOf(const QNetworkReply *reply);

    // The body of an audio list request.
    static QByteArray audioListBody(const QList<int> &ids, const QString &code);
    // A value as a form field (percent-encoded, blanks as '+').
    static QByteArray formEncoded(const QString &value);

private:
    // Manager of the latest request; cleared once its reply is handled.
    QPointer<QNetworkAccessManager> m_currentManager;
    QNetworkRequest m_request;
    QString m_baseUrl;
    // A stalled request ends as a failure instead of leaving the loading
    // veil or the synchronisation screen up for good.
    int m_transferTimeout = 60000;
};
