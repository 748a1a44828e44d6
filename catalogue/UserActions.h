#pragma once

#include "core/WindowController.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class Character;
class Queue;
class ServiceClient;
class SyncPlanning;
class VerifyQueue;
class VerifyThread;
class QJsonObject;
class QNetworkReply;

// The window's controller of the catalogue and of synchronisation: loads the
// characters and the custom character from the story service, keeps the
// custom code, and hands synchronisation to the SyncPlanning the wiring
// gives it, whose signals it passes on as its own.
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

    // What each synchronisation is handed to (not owned); without one the
    // synchronise button does nothing.
    void setSyncPlanning(SyncPlanning *planning);

signals:
    void findDevice();
    void verifyThreadStart();
    void processQueue();
    // From the press of the synchronise button to the run's closing message.
    void syncStarted();
    void syncEnded();
    // The custom code as typed (the box check protects its files).
    void customCodeChanged(QString code);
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
    // The error shown for a reply dropped for its size.
    void showTooLarge();

    // Every synchronisation goes through it.
    SyncPlanning *m_sync = nullptr;
    Character *m_characterModel = nullptr;
};
