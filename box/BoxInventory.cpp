/*
 * Drives the box check. A zero-interval timer gathers requests into one startCheck, which reads
 * the box settings, drops what was learnt when the root, language or volume identity changed, and
 * asks BoxFileLists for lists. Each list that arrives is queued in m_ready and handed in batches
 * to one worker thread at a time through a shared Job. filesChecked turns the worker's findings
 * into per-character states for the model and a new room figure, and endRoundIfDone emits checked
 * once no list, queued batch or job remains. A running synchronisation holds checks back, and a
 * removal delays them until it ends.
 */
#include "box/BoxInventory.h"

#include "box/BoxIdentity.h"
#include "box/BoxLogging.h"
#include "catalogue/Character.h"
#include "core/SettingKeys.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QThread>

#include <utility>

BoxInventory::BoxInventory(QObject *parent) : WindowController(parent)
{
    // Zero interval, single shot: every scheduleCheck made in the same pass of the event loop ends
    // in one startCheck.
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, &BoxInventory::startCheck);
    connect(&m_fileLists, &BoxFileLists::listsReceived, this, &BoxInventory::listsReceived);
    connect(&m_fileLists, &BoxFileLists::listsFailed, this, &BoxInventory::listsFailed);
    connect(&m_fileLists, &BoxFileLists::characterReceived, this, &BoxInventory::characterReceived);
    connect(&m_fileLists, &BoxFileLists::characterFailed, this, &BoxInventory::characterFailed);
    connect(&m_removal, &BoxRemoval::callFunctionWithTwoParams, this,
            &BoxInventory::callFunctionWithTwoParams);
    connect(&m_removal, &BoxRemoval::finished, this, &BoxInventory::removalEnded);
    // A removal waiting for the check goes on once it has ended.
    connect(this, &BoxInventory::checked, this, [this] {
        if (m_waitingRemoval != 0)
            requestRemoval();
    });
}

BoxInventory::~BoxInventory()
{
    // The client may be gone already: its requests are left as they are.
    stopWorkers(QDeadlineTimer(1000));
}

void BoxInventory::setCharacterModel(Character *model)
{
    // Drops every connection from the old model to this object before the new one is wired up.
    if (m_model)
        m_model->disconnect(this);
    m_model = model;
    if (!m_model)
        return;
    // A refilled grid is checked again; a changed selection needs a new
    // room figure only.
    connect(m_model, &QAbstractItemModel::modelReset, this, &BoxInventory::scheduleCheck);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &BoxInventory::scheduleCheck);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &BoxInventory::updateRoom);
}

void BoxInventory::setServiceClient(ServiceClient *client)
{
    m_client = client;
    m_fileLists.setServiceClient(client);
    m_removal.setServiceClient(client);
}

void BoxInventory::boxFound()
{
    scheduleCheck();
}

void BoxInventory::boxMissing()
{
    // std::exchange reports the waiting character once and zeroes it, so the checked handler does
    // not start that removal.
    if (m_waitingRemoval != 0)
        emit removalFinished(std::exchange(m_waitingRemoval, 0), false);
    m_removal.drop();
    cancel();
    m_boxRoot.clear();
    m_freeBytes = -1;
    // -1 stands for an unknown free space; updateRoom then reports no missing room.
    emit setProperty(QStringLiteral("boxFreeSpace"), -1.0);
    forget();
    fail();
}

void BoxInventory::syncStarted()
{
    m_syncRunning = true;
    if (!m_customCode.isEmpty() && !m_usedCodes.contains(m_customCode))
        m_usedCodes.append(m_customCode);
    cancel();
    // The run's characters are the ones checked again once it ends.
    m_onlyIds.clear();
    // Rows with FilteredRole set are the selection, which is what the run synchronises.
    for (int row = 0; m_model && row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (m_model->data(index, Character::FilteredRole).toBool())
            m_onlyIds.insert(m_model->data(index, Character::CharacterIdRole).toInt());
    }
}

void BoxInventory::syncEnded()
{
    m_syncRunning = false;
    // Characters never checked (the first check may not have ended before
    // the run) are checked in full.
    bool allKnown = !m_onlyIds.isEmpty();
    for (int row = 0; allKnown && m_model && row < m_model->rowCount(); ++row) {
        const int id = m_model->data(m_model->index(row, 0), Character::CharacterIdRole).toInt();
        allKnown = m_lists.contains(id) || m_onlyIds.contains(id);
    }
    if (allKnown)
        scheduleCheckOf(m_onlyIds.values());
    else
        scheduleCheck();
}

void BoxInventory::scheduleCheck()
{
    m_onlySome = false;
    m_onlyIds.clear();
    if (!m_syncRunning)
        m_soon.start();
}

void BoxInventory::scheduleCheckOf(const QList<int> &characterIds)
{
    // A full check already due covers these.
    if (m_soon.isActive() && !m_onlySome)
        return;
    // Ids left over from a full check are dropped before this limited one starts gathering its
    // own.
    if (!m_onlySome)
        m_onlyIds.clear();
    m_onlySome = true;
    for (int id : characterIds)
        m_onlyIds.insert(id);
    if (!m_syncRunning)
        m_soon.start();
}

void BoxInventory::preferCharacters(const QVariantList &characterIds)
{
    m_fileLists.prefer(characterIds);
}

void BoxInventory::cancel(bool abortRequests)
{
    m_soon.stop();
    // The flag makes the worker stop after its current file and filesChecked ignore the result;
    // the worker's lambda keeps its own share of the job alive.
    if (m_job)
        m_job->cancelled = true;
    m_job.reset();
    m_ready.clear();
    // With the round inactive, endRoundIfDone emits no checked for it.
    m_roundActive = false;
    m_fileLists.cancel(abortRequests);
}

void BoxInventory::forget()
{
    m_lists.clear();
    m_files.clear();
    m_states.clear();
    m_checkedBox.clear();
    m_boxIdentity.clear();
}

void BoxInventory::fail()
{
    m_files.clear();
    m_states.clear();
    m_checkedBox.clear();
    publishStates();
}

void BoxInventory::publishStates()
{
    if (m_model)
        m_model->setBoxStates(m_states);
    updateRoom();
}

void BoxInventory::startCheck()
{
    // Copied before clearing, so requests made during this check schedule a fresh one.
    const bool onlySome = m_onlySome;
    const QSet<int> onlyIds = m_onlyIds;
    m_onlySome = false;
    m_onlyIds.clear();
    // The removal's end checks again; the check it waits for goes on.
    if (isRemoving()) {
        m_checkAfterRemoval = true;
        return;
    }
    cancel();
    if (m_syncRunning)
        return;
    // Any value other than exactly "1" counts as no box.
    if ((emit getUserSetting(SettingKeys::deviceFound())).toString() != QLatin1String("1")) {
        boxMissing();
        return;
    }
    const QString root = (emit getUserSetting(SettingKeys::devicePath())).toString();
    const QString language = (emit getUserSetting(SettingKeys::language())).toString();
    const QString identity = BoxIdentity::of(root).toString();
    // What was learnt holds for one box in one language.
    if (root != m_boxRoot || language != m_language || identity != m_boxIdentity) {
        // Forgetting and then publishing empties every tile's state before the new box is looked
        // at.
        forget();
        publishStates();
    }
    m_boxRoot = root;
    m_language = language;
    m_boxIdentity = identity;
    m_fileLists.setBox(root, language);
    m_freeBytes = (emit getUserSetting(SettingKeys::availableSpace())).toLongLong();
    emit setProperty(QStringLiteral("boxFreeSpace"), double(m_freeBytes));
    updateRoom();

    if (!m_model || !m_client || m_model->rowCount() == 0)
        return;
    QList<int> ids;
    QSet<int> seen;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const int id = m_model->data(m_model->index(row, 0), Character::CharacterIdRole).toInt();
        // A character listed on several rows is asked for once; a limited check skips every other
        // id.
        if (seen.contains(id) || (onlySome && !onlyIds.contains(id)))
            continue;
        seen.insert(id);
        ids.append(id);
    }
    if (ids.isEmpty())
        return;
    m_roundActive = true;
    m_roundFailed = false;
    // Once per-character asking has been learnt, lists kept from earlier go straight to the file
    // check and only the unknown ones are requested.
    if (!m_fileLists.asksPerCharacter()) {
        m_fileLists.askAll(ids);
        return;
    }
    QList<int> toAsk;
    for (int id : qAsConst(ids)) {
        if (m_lists.contains(id))
            m_ready.append(id);
        else
            toAsk.append(id);
    }
    m_fileLists.askEach(toAsk);
    checkReadyFiles();
}

void BoxInventory::listsFailed()
{
    m_roundActive = false;
    fail();
    emit checked(false);
}

void BoxInventory::listsReceived(const QHash<int, QList<File>> &lists)
{
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        // A new list replaces the old one; the round ends through filesChecked once the worker is
        // done.
        m_lists.insert(it.key(), it.value());
        m_ready.append(it.key());
    }
    checkReadyFiles();
}

void BoxInventory::characterReceived(int characterId, const QList<File> &files)
{
    m_lists.insert(characterId, files);
    m_ready.append(characterId);
    checkReadyFiles();
    endRoundIfDone();
}

void BoxInventory::characterFailed(int characterId)
{
    m_roundFailed = true;
    m_files.remove(characterId);
    m_checkedBox.remove(characterId);
    // The model is touched only when the row really had a state.
    if (m_states.remove(characterId) > 0)
        publishStates();
    checkReadyFiles();
    endRoundIfDone();
}

void BoxInventory::checkReadyFiles()
{
    // One job at a time; lists that arrive meanwhile wait in m_ready until filesChecked calls this
    // again.
    if (m_job || m_ready.isEmpty())
        return;
    auto job = std::make_shared<Job>();
    job->root = m_boxRoot;
    for (int id : qAsConst(m_ready)) {
        for (const File &file : m_lists.value(id)) {
            job->characterIds.append(id);
            job->files.append(file);
        }
        // Characters without files are recorded too, so filesChecked clears their old state.
        job->checkedIds.append(id);
    }
    m_ready.clear();

    m_job = job;
    qCDebug(lcBox) << "box check:" << job->files.size() << "files to look at";
    QThread *worker = BoxFileCheck::worker(job);
    worker->setParent(this);
    m_workers.append(worker);
    // The lambda holds the job by value, keeping it alive until the thread finishes, even after
    // cancel has dropped m_job.
    connect(worker, &QThread::finished, this, [this, job, worker] {
        m_workers.removeAll(worker);
        worker->deleteLater();
        filesChecked(job);
    });
    worker->start(QThread::LowestPriority);
}

void BoxInventory::filesChecked(const std::shared_ptr<Job> &job)
{
    // A job replaced or cancelled after it started leaves no trace.
    if (job != m_job || job->cancelled)
        return;
    m_job.reset();

    // A box that cannot be read says nothing about any tile.
    for (const File &file : qAsConst(job->files)) {
        // A single unreadable file, or an unreadable root, fails the whole round and clears every
        // state.
        if (file.unreadable || job->rootUnreadable) {
            qCInfo(lcBox) << "box check: cannot read"
                          << (job->rootUnreadable ? job->root : file.path);
            cancel();
            fail();
            emit checked(false);
            return;
        }
    }
    // Old files and states of every checked character are dropped before the new findings are
    // added.
    for (int id : qAsConst(job->checkedIds)) {
        m_files.remove(id);
        m_states.remove(id);
        m_checkedBox.insert(id, job->box);
    }
    for (int i = 0; i < job->files.size(); ++i)
        m_files[job->characterIds.at(i)].append(job->files.at(i));
    for (int id : qAsConst(job->checkedIds)) {
        const QList<File> files = m_files.value(id);
        if (files.isEmpty())
            continue; // a character without files has no state
        m_states.insert(id, BoxFileCheck::stateOf(files));
    }
    publishStates();
    checkReadyFiles();
    endRoundIfDone();
}

void BoxInventory::endRoundIfDone()
{
    // Ends the round only when no list is pending, no batch is queued and no job is running.
    if (!m_roundActive || m_job || !m_ready.isEmpty() || m_fileLists.isBusy())
        return;
    m_roundActive = false;
    emit checked(!m_roundFailed);
}

void BoxInventory::updateRoom()
{
    // The selected characters' files in grid order, each file once.
    QList<File> files;
    // The same path listed by two selected characters counts once; empty paths, from refused
    // records, are never merged.
    QSet<QString> seen;
    for (int row = 0; m_model && row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (!m_model->data(index, Character::FilteredRole).toBool())
            continue;
        const int id = m_model->data(index, Character::CharacterIdRole).toInt();
        for (const File &file : m_files.value(id)) {
            if (!file.path.isEmpty() && seen.contains(file.path))
                continue;
            seen.insert(file.path);
            files.append(file);
        }
    }
    const qint64 missing = m_freeBytes < 0 ? 0 : BoxFileCheck::roomMissing(files, m_freeBytes);
    emit setProperty(QStringLiteral("boxMissingSpace"), double(missing));
    emit setProperty(QStringLiteral("boxSelectionSpace"), double(BoxFileCheck::roomTaken(files)));
}

bool BoxInventory::stopWorkers(const QDeadlineTimer &deadline)
{
    // A removal waiting for the check is not started by its end.
    m_waitingRemoval = 0;
    m_removal.stop();
    cancel(false);
    bool ended = true;
    for (const QPointer<QThread> &worker : qAsConst(m_workers))
        ended = BoxFileCheck::waitOrLetGo(worker, this, deadline) && ended;
    // The removal's thread shares the same deadline.
    return m_removal.waitForWorker(deadline) && ended;
}
