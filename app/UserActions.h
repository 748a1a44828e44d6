#pragma once

#include "app/WindowController.h"
#include "sync/SyncReport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

class Character;
class Queue;
class ServiceClient;
class SyncRun;
class VerifyQueue;
class VerifyThread;
class QJsonObject;
class QNetworkReply;

// The window's controller of the catalogue and of synchronisation: loads the
// characters and the custom character from the story service, keeps the
// custom code, and hands synchronisation to its SyncRun, whose signals it
// passes on as its own.
class UserActions : public WindowController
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

    // The client through which every request of this object goes; the box
    // check asks for its audio list through it too.
    ServiceClient *serviceClient() const { return m_client; }
    // The envelope's "code" formatted as text (general format, 6 digits).
    static QString replyCode(const QJsonObject &envelope);

    // Where the line under a run's closing message finds the characters of
    // files whose records do not name one.
    void setFileCharacters(SyncReport::FileCharacters lookup);

signals:
    void findDevice();
    void verifyThreadStart();
    void processQueue();
    // From the press of the synchronise button to the run's closing message.
    void syncStarted();
    void syncEnded();
    // The detail line under the synchronisation screen's message (see Queue).
    void detail(QString functionName, QVariant parameter);

public slots:
    void afterInternetChecks();
    void loadCharactersCallback(QNetworkReply *reply);
    void loadJokerCallback(QNetworkReply *reply);
    void verifySelected();
    // While stories are being removed from the box no run starts.
    void setBoxBusy(bool busy);
    void verifySelectedCallback(QNetworkReply *reply);
    void verifyCompleted();
    void syncCompleted();
    void syncInterrupted();

private:
    // Whether a catalogue reply was asked for in the language now selected.
    bool isForCurrentLanguage(QNetworkReply *reply);

    // A child, and with it the managers of requests still under way.
    ServiceClient *m_client = nullptr;
    // A child; every synchronisation goes through it.
    SyncRun *m_sync = nullptr;
    Character *m_characterModel = nullptr;
};
