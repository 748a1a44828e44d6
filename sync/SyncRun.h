#pragma once

#include "box/BoxLock.h"
#include "catalogue/SyncPlanning.h"
#include "sync/DownloadEntry.h"
#include "sync/SyncReport.h"

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class Character;
class Queue;
class ServiceClient;
class VerifyQueue;
class VerifyThread;
class QNetworkReply;

// Synchronisation planning: from the press of the synchronise button through
// the audio list, verification and download to the run's closing message.
// It speaks to the window and reads the settings through its signals, which
// UserActions passes on as its own.
class SyncRun : public SyncPlanning
{
    Q_OBJECT
public:
    // Every request of a run goes through client (not owned).
    explicit SyncRun(ServiceClient *client, QObject *parent = nullptr);

    // What a run works with; see UserActions, which passes them on.
    void setCharacterModel(Character *model) override { m_characterModel = model; }
    void setVerifyQueue(VerifyQueue *queue) override { m_verifyQueue = queue; }
    void setQueue(Queue *queue) override { m_syncQueue = queue; }
    void setVerifyThread(VerifyThread *thread) override { m_verifyThread = thread; }
    void setJokerCode(const QString &code) override { m_jokerCode = code; }
    void setBoxBusy(bool busy) override { m_boxBusy = busy; }

    // Ends the run under way, whatever its stage.
    void interruptSync() override;

    // For the line under a run's closing message: where it finds the
    // characters of files whose records do not name one, and the custom
    // character's title.
    void setFileCharacters(SyncReport::FileCharacters lookup)
    {
        m_report.setFileCharacters(std::move(lookup));
    }
    void setCustomCharacter(int characterId, const QString &title) override
    {
        m_report.setCustomCharacter(characterId, title);
    }

public slots:
    void verifySelected() override;
    void verifySelectedCallback(QNetworkReply *reply) override;
    void verifyCompleted() override;
    void syncCompleted() override;
    void syncInterrupted() override;

private:
    // Plans the run from its audio list (m_pendingList) and starts its
    // verification, once no pass of a stopped run is still returning.
    void startVerification();
    // The titles of the tiles by their character ids (for the detail line).
    QHash<int, QString> characterTitles() const;
    // Ends the current run (see m_syncStage).
    void endSyncRun();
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

    ServiceClient *const m_client;
    Character *m_characterModel = nullptr;
    VerifyQueue *m_verifyQueue = nullptr;
    Queue *m_syncQueue = nullptr;
    QString m_jokerCode;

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
    // The audio list of the current run, until its verification starts.
    QJsonArray m_pendingList;
    bool m_listPending = false;
    // Held from the box search to the run's end: no other program changes
    // the box meanwhile.
    BoxLock m_boxLock;
    // Records of the current run whose location was refused.
    int m_refusedFiles = 0;
    // What the current run did, for the line under its closing message.
    SyncReport m_report;
};
