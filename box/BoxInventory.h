#pragma once

#include "box/BoxFileCheck.h"
#include "box/BoxFileLists.h"
#include "box/BoxRemoval.h"
#include "core/WindowController.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class Character;
class QDeadlineTimer;
class QThread;
class ServiceClient;

// What is already on the box: asks the story service for the files of every
// character in the grid (BoxFileLists), checks each file on the box on a
// worker thread (BoxFileCheck), and gives each grid row a state: "all",
// "some" or "none" of its files on the box. It also publishes the box's free
// space and, for the current selection, how much more room a synchronisation
// would need. Each character's list is kept until the box or the language
// changes; the tiles in view are asked for first.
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
    using File = BoxFileCheck::File;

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
    // The custom code as typed; a code in the field when a run starts, or
    // when a removal does, is asked for before the removal.
    void setCustomCode(const QString &code);

public:
    // What removing a character's stories from the box would do:
    // {"files": count, "bytes": room freed}; no files when there is nothing
    // to remove or a run or removal is under way.
    Q_INVOKABLE QVariantMap removalPlan(int characterId) const;
    // Removes them on a worker thread once every other list is known (a
    // check under way ends first; a list missing or failed is asked for
    // again); false when nothing was started.
    Q_INVOKABLE bool removeCharacter(int characterId);
    bool isRemoving() const { return m_removal.isRunning() || m_waitingRemoval != 0; }
    // Stops the box check and a removal before their next file (their
    // requests left as they are) and waits for their threads until
    // deadline; false when one still runs, inside a read or removal of a
    // slow box (see BoxFileCheck::waitOrLetGo).
    bool stopWorkers(const QDeadlineTimer &deadline);
    // Called on the worker thread before each file is looked at (tests).
    void setRemovalHook(std::function<void(const QString &)> hook) { m_removal.setHook(hook); }

    // Requests of single characters in flight at most.
    static constexpr int maxRequestsInFlight = BoxFileLists::maxRequestsInFlight;
    // The files of a character by the last check, empty when unknown.
    QList<File> filesOf(int characterId) const { return m_files.value(characterId); }
    // The characters whose files the last check knows.
    QList<int> knownCharacters() const { return m_files.keys(); }
    // The service's files of each character as asked for (kept until the box
    // or the language changes), whether or not checked on the box yet.
    QHash<int, QList<File>> listedFiles() const { return m_lists; }
    bool asksPerCharacter() const { return m_fileLists.asksPerCharacter(); }

private slots:
    void startCheck();
    void updateRoom();

private:
    using Job = BoxFileCheck::Job;
    void listsReceived(const QHash<int, QList<File>> &lists);
    void listsFailed();
    void characterReceived(int characterId, const QList<File> &files);
    void characterFailed(int characterId);
    void requestRemoval();
    void removalEnded(int characterId, bool succeeded, bool boxGone);
    void cancel(bool abortRequests = true);
    void forget();
    void fail();
    void publishStates();
    void checkReadyFiles();
    void endRoundIfDone();
    void filesChecked(const std::shared_ptr<Job> &job);

    Character *m_model = nullptr;
    ServiceClient *m_client = nullptr;
    BoxFileLists m_fileLists;
    QTimer m_soon;
    bool m_syncRunning = false;
    QString m_boxRoot;
    qint64 m_freeBytes = -1;
    QString m_language; // of the lists kept
    QString m_boxIdentity; // of the box the lists and states are for
    // The characters the next check is limited to, when it is.
    QSet<int> m_onlyIds;
    bool m_onlySome = false;

    // The check under way: the lists still to come (m_fileLists), lists
    // ready for the file check, the file check itself.
    bool m_roundActive = false;
    bool m_roundFailed = false;
    QList<int> m_ready;
    std::shared_ptr<Job> m_job;
    QList<QPointer<QThread>> m_workers;

    // The service's files of each character (the box's paths).
    QHash<int, QList<File>> m_lists;
    // The files of each character as last checked on the box, and the state
    // they give its tile.
    QHash<int, QList<File>> m_files;
    QHash<int, QString> m_states;
    // The box each character's files were found on.
    QHash<int, BoxIdentity> m_checkedBox;

    BoxRemoval m_removal;
    // The character whose removal waits for the check under way.
    int m_waitingRemoval = 0;
    bool m_checkAfterRemoval = false;
    QString m_customCode;
    QStringList m_usedCodes; // the custom codes of the runs so far
};
