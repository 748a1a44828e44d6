#pragma once

#include "core/WindowController.h"

#include <QString>
#include <QVariant>

class Character;
class Queue;
class VerifyQueue;
class VerifyThread;
class QNetworkReply;

// What UserActions hands each synchronisation to, from the press of the
// synchronise button to the run's closing message. The wiring gives it one;
// its calls to the window and reads of the settings (inherited) and the
// requests below reach the other objects as UserActions' signals of the
// same names.
class SyncPlanning : public WindowController
{
    Q_OBJECT
public:
    explicit SyncPlanning(QObject *parent = nullptr);

    virtual void setCharacterModel(Character *model) = 0;
    virtual void setVerifyQueue(VerifyQueue *queue) = 0;
    virtual void setQueue(Queue *queue) = 0;
    virtual void setVerifyThread(VerifyThread *thread) = 0;
    virtual void setJokerCode(const QString &code) = 0;
    virtual void setBoxBusy(bool busy) = 0;
    // The custom character's id and title, once its record has arrived.
    virtual void setCustomCharacter(int characterId, const QString &title) = 0;

    // Ends the run under way, whatever its stage.
    virtual void interruptSync() = 0;
    virtual void verifySelected() = 0;
    virtual void verifySelectedCallback(QNetworkReply *reply) = 0;
    virtual void verifyCompleted() = 0;
    virtual void syncCompleted() = 0;
    virtual void syncInterrupted() = 0;

signals:
    void findDevice();
    void verifyThreadStart();
    void processQueue();
    void syncStarted();
    void syncEnded();
    void detail(QString functionName, QVariant parameter);
};
