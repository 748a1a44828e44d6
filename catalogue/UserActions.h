#pragma once

#include "app/WindowController.h"
#include "sync/SyncReport.h"

#include <QList>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

class Character;
class Queue;
class ServiceClient;
class VerifyQueue;
class VerifyThread;
class QNetworkReply;

// Controller of the catalogue and of synchronisation: loads the characters and
// the custom character from the story service, keeps the custom code, and
// turns a selection into a plan for verification and download.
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

    // Where the line under a run's closing message finds the characters of
    // files whose records do not name one.
    void setFileCharacters(SyncReport::FileCharacters lookup)
    {
        m_report.setFileCharacters(std::move(lookup));
    }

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
    void setBoxBusy(bool busy) { m_boxBusy = busy; }
    void verifySelectedCallback(QNetworkReply *reply);
    void verifyCompleted();
    void syncCompleted();
    void syncInterrupted();

private:
    // The titles of the tiles by their character ids (for the detail line).
    QHash<int, QString> characterTitles() const;
    // Whether a catalogue reply was asked for in the language now selected.
    bool isForCurrentLanguage(QNetworkReply *reply);

    // A child, and with it the managers of requests still under way.
    ServiceClient *m_client = nullptr;
    Character *m_characterModel = nullptr;
    VerifyQueue *m_verifyQueue = nullptr;
    Queue *m_syncQueue = nullptr;
    QString m_jokerCode;

    // Synchronisation planning (sync/UserActionsSync.cpp).
    // Ends the current run (see m_syncStage).
    void endSyncRun();
    // The error shown for a reply dropped for its size.
    void showTooLarge();
    // How a run that got its plan ends: with files fetched the progress
    // screen goes first; with nothing to fetch the message comes first.
    enum class SyncOutcome { NothingToFetch, FilesFetched };
    // The closing message of a run: success, or the number of files that did
    // not reach the box.
    // entries: the download queue's, of a run that fetched files.
    void showSyncOutcome(int filesNotCopied, SyncOutcome outcome,
                         const QVector<DownloadEntry> &entries = {});
    // The line under the closing message (see SyncReport).
    void showOutcomeLine(bool interrupted, const QVector<DownloadEntry> &entries);

    enum class SyncStage { Idle, Requesting, Verifying, Downloading };
    // Idle until the synchronise button is pressed, then through the stages
    // of the run until its closing message; a second press meanwhile starts
    // nothing.
    SyncStage m_syncStage = SyncStage::Idle;
    bool m_boxBusy = false;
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
    // What the current run did, for the line under its closing message.
    SyncReport m_report;
};
