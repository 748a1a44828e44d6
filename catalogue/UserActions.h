#pragma once

#include <QJsonArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class Character;
class Queue;
class VerifyQueue;
class QJsonObject;
class QNetworkReply;

// Controller of the catalogue and of synchronisation: loads the characters and
// the custom character from the story service, keeps the custom code, and
// turns a selection into a plan for verification and download.
class UserActions : public QObject
{
    Q_OBJECT
public:
    explicit UserActions(QObject *parent = nullptr);
    ~UserActions() override;

    void setBaseUrl(QString baseUrl);
    void setCharacterModel(Character *model);
    void setVerifyQueue(VerifyQueue *queue);
    void setQueue(Queue *queue);
    // How long a request may go without any data before it is given up (ms).
    void setTransferTimeout(int milliseconds);

    Q_INVOKABLE void updateJokerCode(QString code);

    void loadCharacters();
    void loadJoker();

    // Builds the request for baseUrl + pathAndQuery on a new network manager.
    void buildRequest(const QString &pathAndQuery, const QString &token);
    // The envelope's "code" formatted as text (general format, 6 digits).
    static QString replyCode(const QJsonObject &envelope);

signals:
    void setProperty(QString name, QVariant value);
    void callFunction(QString functionName);
    void callFunctionWithParam(QString functionName, QVariant parameter);
    void callFunctionWithTwoParams(QString functionName, QVariant firstParameter,
                                   QVariant secondParameter);
    void updateTranslations();

    void saveUserSetting(QString name, QVariant data);
    QVariant getUserSetting(QString name);
    void saveUserData(QString name, QList<QVariant> data);
    QVariant getUserData(QString name, QString index);
    void reset(QString name);
    bool hasSetting(QString name);

    void findDevice();
    void verifyThreadStart();
    void processQueue();
    // From the press of the synchronise button to the run's closing message.
    void syncStarted();
    void syncEnded();

public slots:
    void afterInternetChecks();
    void loadCharactersCallback(QNetworkReply *reply);
    void loadJokerCallback(QNetworkReply *reply);
    void verifySelected();
    void verifySelectedCallback(QNetworkReply *reply);
    void verifyCompleted();
    void syncCompleted();
    void syncInterrupted();

public:
    // A service reply as every callback reads it (and the other clients of
    // the story service with it).
    struct ServiceReply
    {
        int code = 0;        // "code" through replyCode(); 0 when unreadable
        bool result = false; // "result", read only when code is 200
        QJsonArray data;     // "data", read only when accepted
        bool accepted() const { return code == 200 && result; }
    };
    // Disconnects the reply's manager from this object, parses the body and
    // schedules the reply and its manager for deletion (deferred: both stay
    // usable until control returns to the event loop). Never fails: an
    // unreadable reply reads as code 0.
    ServiceReply readReply(QNetworkReply *reply);
    // The manager and request that the latest buildRequest() made.
    QNetworkAccessManager *currentManager() const { return m_currentManager; }
    const QNetworkRequest &currentRequest() const { return m_request; }

private:
    // Manager of the latest request; cleared once its reply is handled.
    QPointer<QNetworkAccessManager> m_currentManager;
    QNetworkRequest m_request;
    Character *m_characterModel = nullptr;
    QString m_baseUrl;
    VerifyQueue *m_verifyQueue = nullptr;
    Queue *m_syncQueue = nullptr;
    QString m_jokerCode;
    // A stalled request ends as a failure instead of leaving the loading
    // veil or the synchronisation screen up for good.
    int m_transferTimeout = 60000;

    // Synchronisation planning.
    // Ends the current run: clears the run flag (see m_syncRunning).
    void endSyncRun();
    // The closing message of a run: success, or the number of files that did
    // not reach the box.
    void showSyncOutcome(int filesNotCopied, bool stopFirst);
    // The custom code as a form value (percent-encoded, blanks as '+').
    static QByteArray formEncoded(const QString &value);

    // True from the press of the synchronise button until the run's closing
    // message; a second press meanwhile starts nothing.
    bool m_syncRunning = false;
    // The box root of the current run, taken right after the box search.
    QString m_syncBoxRoot;
    // Records of the current run whose location was refused.
    int m_refusedFiles = 0;
};
