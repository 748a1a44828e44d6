#pragma once

#include "catalogue/ServiceReply.h"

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
class VerifyThread;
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
    // The thread that runs verification passes: a pass still returning is
    // waited for before the plan is replaced, and a stopped run cancels its
    // pass.
    void setVerifyThread(VerifyThread *thread);
    // How long a request may go without any data before it is given up (ms).
    void setTransferTimeout(int milliseconds);

    Q_INVOKABLE void updateJokerCode(QString code);
    // The close button of the synchronisation screen: stops the run at any
    // stage; the next press of the synchronise button starts a fresh one.
    Q_INVOKABLE void interruptSync();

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
    using ServiceReply = ::ServiceReply;
    // Disconnects the reply's manager from this object, parses the body and
    // schedules the reply and its manager for deletion (deferred: both stay
    // usable until control returns to the event loop). Never fails: an
    // unreadable reply reads as code 0.
    ServiceReply readReply(QNetworkReply *reply);
    // The manager and request that the latest buildRequest() made.
    QNetworkAccessManager *currentManager() const { return m_currentManager; }
    const QNetworkRequest &currentRequest() const { return m_request; }
    // Issues the request that the latest buildRequest() made (verb "GET" or
    // "POST") and keeps its body within ServiceReply::maxBodySize: a reply
    // that announces or sends more is aborted and reads as too large.
    QNetworkReply *send(const QByteArray &verb, const QByteArray &body = QByteArray());

private:
    // Whether a catalogue reply was asked for in the language now selected.
    bool isForCurrentLanguage(QNetworkReply *reply);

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
    // Ends the current run (see m_syncStage).
    void endSyncRun();
    // The error shown for a reply dropped for its size.
    void showTooLarge();
    // The closing message of a run: success, or the number of files that did
    // not reach the box.
    void showSyncOutcome(int filesNotCopied, bool stopFirst);
    // The custom code as a form value (percent-encoded, blanks as '+').
    static QByteArray formEncoded(const QString &value);

    enum class SyncStage { Idle, Requesting, Verifying, Downloading };
    // Idle until the synchronise button is pressed, then through the stages
    // of the run until its closing message; a second press meanwhile starts
    // nothing.
    SyncStage m_syncStage = SyncStage::Idle;
    VerifyThread *m_verifyThread = nullptr;
    // The audio-list request of the current run, dropped if the run stops.
    QPointer<QNetworkReply> m_audioListReply;
    // Verification passes started whose completion has not arrived yet; a
    // completion that leaves others pending belongs to a stopped run.
    int m_passesPending = 0;
    // The box root of the current run, taken right after the box search.
    QString m_syncBoxRoot;
    // Records of the current run whose location was refused.
    int m_refusedFiles = 0;
};
