#pragma once

#include "app/WindowController.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class Character;
class QNetworkAccessManager;
class QNetworkReply;
class QThread;
class ServiceClient;

// What is already on the box: asks the story service for the files of every
// character in the grid, checks each file on the box on a worker thread the
// way verification does, and gives each grid row a state: "all", "some" or
// "none" of its files on the box. It also publishes the box's free space and,
// for the current selection, how much more room a synchronisation would need.
//
// The files are first asked for in one request for all characters, no custom
// code. When the records of that list do not name their character (the
// service's own records do not), each character is asked for on its own from
// then on: a few requests at a time at low priority, the tiles in view first,
// and each list kept until the box or the language changes.
//
// Runs when a box is found, when the grid is filled, and after every run
// (then only for the characters the run synchronised); a run starting
// cancels it. A failure of the one list or an unreadable box leaves every row
// without a state; a failed request of one character leaves that row alone
// without a state.
class BoxInventory : public WindowController
{
    Q_OBJECT
public:
    explicit BoxInventory(QObject *parent = nullptr);
    ~BoxInventory() override; // cancels a running check and waits for its thread

    void setCharacterModel(Character *model);
    // The client through which the audio list is asked for.
    void setServiceClient(ServiceClient *client);

    // One file of the list as the check saw it.
    struct File
    {
        QString path; // empty when the service's location was refused
        int fileSize = 0;
        QString audioMd5;
        QString audioFastMd5;
        bool onBox = false;
        qint64 sizeOnBox = 0;
        bool unreadable = false;
    };

    // Whether the file on the box is the one announced, judged by the digest
    // that verification uses for its announced size. A missing file, or one
    // whose size differs from an announced size below the fast-digest
    // threshold, is not there, and is not read. sizeOnBox gets the size of
    // what is there (0 when missing); unreadable, when given, is set when a
    // file is there but cannot be read.
    static bool isOnBox(const File &file, qint64 *sizeOnBox, bool *unreadable = nullptr);

    // The room a synchronisation of these files needs beyond the free space,
    // counted as the run's own room check does; 0 when they fit.
    static qint64 roomMissing(const QList<File> &files, qint64 freeBytes);

signals:
    // A check has ended: with states for the rows, or without (failed or
    // nothing to check).
    void checked(bool succeeded);

    // A removal of a character's stories has started or ended; no
    // synchronisation may run in between.
    void removalStarted();
    void removalFinished(int characterId, bool succeeded);

public slots:
    void boxFound();
    void boxMissing();
    void syncStarted();
    void syncEnded();
    // Starts a check soon; several requests in a row make one check.
    void scheduleCheck();
    // Starts a check soon of these characters only (their files changed).
    void scheduleCheckOf(const QList<int> &characterIds);
    // The characters whose tiles are in view, asked for first.
    void preferCharacters(const QVariantList &characterIds);

public:
    // What removing a character's stories from the box would do:
    // {"files": count, "bytes": room freed}; no files when there is nothing
    // to remove or a run or removal is under way.
    Q_INVOKABLE QVariantMap removalPlan(int characterId) const;
    // Removes them on a worker thread; false when nothing was started.
    Q_INVOKABLE bool removeCharacter(int characterId);
    bool isRemoving() const { return m_removing; }
    // Called on the worker thread before each file is looked at (tests).
    void setRemovalHook(std::function<void(const QString &)> hook) { m_removalHook = hook; }

    // Requests of single characters in flight at most.
    static constexpr int maxRequestsInFlight = 2;
    // The files of a character by the last check, empty when unknown.
    QList<File> filesOf(int characterId) const { return m_files.value(characterId); }
    // The characters whose files the last check knows.
    QList<int> knownCharacters() const { return m_files.keys(); }
    // The service's files of each character as asked for (kept until the box
    // or the language changes), whether or not checked on the box yet.
    QHash<int, QList<File>> listedFiles() const { return m_lists; }
    bool asksPerCharacter() const { return m_perCharacter; }

private slots:
    void startCheck();
    void audioListReceived(QNetworkReply *reply);
    void characterListReceived(QNetworkReply *reply);
    void updateRoom();

private:
    struct Job;
    struct InFlight
    {
        QPointer<QNetworkReply> reply;
        int characterId = 0;
    };
    void cancel(bool abortRequests = true);
    void forget();
    void fail();
    void publishStates();
    void askNext();
    void checkReadyFiles();
    void endRoundIfDone();
    void filesChecked(const std::shared_ptr<Job> &job);
    void waitForWorkers();

    Character *m_model = nullptr;
    ServiceClient *m_client = nullptr;
    QTimer m_soon;
    bool m_syncRunning = false;
    QString m_boxRoot;
    qint64 m_freeBytes = -1;
    QString m_language; // of the lists kept
    QString m_boxIdentity; // of the box the lists and states are for
    // Learnt from a list whose records do not name their character.
    bool m_perCharacter = false;
    // The characters the next check is limited to, when it is.
    QSet<int> m_onlyIds;
    bool m_onlySome = false;

    // The check under way: the one list, or requests of single characters
    // still to send and in flight, lists ready for the file check, the file
    // check itself.
    bool m_roundActive = false;
    bool m_roundFailed = false;
    QPointer<QNetworkAccessManager> m_pendingList;
    QSet<int> m_askedIds; // the characters the pending list was asked for
    QList<int> m_toAsk;
    QList<InFlight> m_inFlight;
    QList<int> m_ready;
    std::shared_ptr<Job> m_job;
    QList<QPointer<QThread>> m_workers;

    // The service's files of each character (the box's paths).
    QHash<int, QList<File>> m_lists;
    // The files of each character as last checked on the box, and the state
    // they give its tile.
    QHash<int, QList<File>> m_files;
    QHash<int, QString> m_states;

    bool m_removing = false;
    bool m_checkAfterRemoval = false;
    std::function<void(const QString &)> m_removalHook;
};
