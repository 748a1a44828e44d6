/*
 * Removes one character's stories from the box in two steps. request() stores a snapshot of what
 * the inventory knows and asks RemovalLists for the missing lists. listsGathered() then builds the
 * plan with plan() and hands it to start(). start() takes the box lock and runs BoxCleaner::remove
 * on a worker thread. Back on this object's thread it reports failures to the window and emits
 * finished(). m_running spans the time from request() or start() until finished(); m_stop lets
 * stop() reach the worker.
 */
#include "box/BoxRemoval.h"

#include "box/BoxLock.h"
#include "box/BoxLogging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <memory>

namespace {

// These texts are marked for the translation tool in the "main" context.
const char *const titleErrorOccurred = QT_TRANSLATE_NOOP("main", "An error has occurred");
const char *const messageBoxGone = QT_TRANSLATE_NOOP(
    "main",
    "The box was removed or replaced during the synchronization. Connect it and try again.");
const char *const messageListsUnknown =
    QT_TRANSLATE_NOOP("main",
                      "The program could not check which stories the other characters need, "
                      "so nothing was removed. Please try again.");

} // namespace

BoxRemoval::BoxRemoval(QObject *parent) : QObject(parent)
{
    connect(&m_lists, &RemovalLists::finished, this, &BoxRemoval::listsGathered);
}

BoxCleaner::Plan BoxRemoval::plan(int characterId, const QString &root, const Files &lists,
                                  const Files &files, const QList<File> &alsoNamed,
                                  bool customKnown)
{
    BoxCleaner::Plan plan;
    plan.characterId = characterId;
    plan.root = root;
    // A file another list names stays; names match as verification matches
    // them, whatever their case.
    QSet<QString> named;
    // Every file named by another character's list is kept; keys come from nameKey(), so names
    // that differ only as nameKey() ignores still match.
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        if (it.key() == characterId)
            continue;
        for (const File &file : it.value())
            if (!file.path.isEmpty())
                named.insert(BoxCleaner::nameKey(file.path));
    }
    for (const File &file : alsoNamed)
        if (!file.path.isEmpty())
            named.insert(BoxCleaner::nameKey(file.path));
    QStringList all;
    for (const File &file : lists.value(characterId))
        if (!file.path.isEmpty())
            all << file.path;
    // Outside its own folder, a list not known (the custom character's,
    // when its code was never entered) may name the file.
    const QString own = BoxCleaner::ownFolder(root, all);
    QSet<QString> seen;
    for (const File &file : files.value(characterId)) {
        const QString key = BoxCleaner::nameKey(file.path);
        // A file is skipped when it is not on the box, has no path, is named elsewhere, or repeats
        // a key already taken, so each file is counted once in bytes.
        if (!file.onBox || file.path.isEmpty() || named.contains(key) || seen.contains(key))
            continue;
        // While the custom list is unknown, only files below the character's own folder are taken.
        if (!customKnown && !BoxCleaner::isBelow(root, own, file.path))
            continue;
        seen.insert(key);
        plan.files.append(file);
        plan.bytes += file.sizeOnBox;
    }
    plan.characterFolder = BoxCleaner::commonFolder(root, all);
    return plan;
}

void BoxRemoval::request(const Request &request)
{
    m_running = true;
    m_request = request;
    emit started();
    qCInfo(lcBox) << "removal of character" << request.characterId << "asks for"
                  << request.unknownIds.size() << "lists and" << request.codes.size() << "codes";
    m_lists.ask(request.root, request.language, request.unknownIds, request.codes);
}

void BoxRemoval::drop()
{
    // Only a removal still waiting for lists can be dropped; once a worker exists, it runs to its
    // end.
    if (!m_running || m_worker)
        return;
    m_lists.cancel();
    m_running = false;
    // boxGone is true here, so the inventory schedules a full check.
    emit finished(m_request.characterId, false, true);
}

void BoxRemoval::listsGathered(bool charactersKnown, bool codesKnown, const QList<File> &files)
{
    const int characterId = m_request.characterId;
    Files checked;
    checked.insert(characterId, m_request.files);
    // The plan comes from the request's snapshot; files from lists not told apart by character
    // count as named elsewhere, and codesKnown decides whether files outside the own folder may
    // go.
    BoxCleaner::Plan plan =
        BoxRemoval::plan(characterId, m_request.root, m_request.lists, checked, files, codesKnown);
    plan.box = m_request.box;
    if (!charactersKnown) {
        // Another character may need any of the files: none goes.
        qCInfo(lcBox) << "removal: lists still unknown, nothing removed";
        m_running = false;
        emit callFunctionWithTwoParams(QStringLiteral("error"),
                                       QString::fromUtf8(titleErrorOccurred),
                                       QString::fromUtf8(messageListsUnknown));
        emit finished(characterId, false, false);
        return;
    }
    // Nothing left to remove counts as a success.
    if (plan.files.isEmpty()) {
        m_running = false;
        emit finished(characterId, true, false);
        return;
    }
    qCInfo(lcBox) << "removing" << plan.files.size() << "files of character" << characterId;
    start(plan);
}

void BoxRemoval::start(const BoxCleaner::Plan &plan)
{
    // The program is ending: lists that arrive late start nothing.
    if (m_stopped) {
        m_running = false;
        return;
    }
    if (!m_running) {
        m_running = true;
        emit started();
    }
    const int characterId = plan.characterId;
    // Held until the worker has ended; another program changing the box
    // means nothing is removed.
    auto lock = std::make_shared<BoxLock>();
    // Only InUse stops the removal; when no lock can be had at all, the removal still goes ahead.
    if (lock->tryLock(plan.root) == BoxLock::InUse) {
        m_running = false;
        emit callFunctionWithTwoParams(QStringLiteral("error"),
                                       QString::fromUtf8(BoxLock::inUseTitle),
                                       QString::fromUtf8(BoxLock::inUseMessage));
        emit finished(characterId, false, false);
        return;
    }
    // The result is shared, so the worker can fill it and the finished handler can read it after
    // the thread ends.
    auto result = std::make_shared<BoxCleaner::Result>();
    const auto hook = m_hook;
    // Each run gets a fresh stop flag, copied into the plan the worker sees.
    m_stop = std::make_shared<std::atomic_bool>(false);
    BoxCleaner::Plan stoppable = plan;
    stoppable.stop = m_stop;
    QThread *worker = QThread::create(
        [stoppable, result, hook] { *result = BoxCleaner::remove(stoppable, hook); });
    worker->setObjectName(QStringLiteral("BoxRemoval"));
    worker->setParent(this);
    m_worker = worker;
    // The handler runs in this object's thread: it releases the lock, and deleteLater() clears
    // m_worker, which lets drop() act again.
    connect(worker, &QThread::finished, this, [this, worker, result, characterId, lock] {
        lock->unlock();
        worker->deleteLater();
        m_running = false;
        qCInfo(lcBox) << "removal ended:" << int(result->outcome) << result->removed << "removed,"
                      << result->kept << "kept," << result->failed << "failed";
        // Only Removed counts as success; BoxGone alone reports the box as gone, so ReadOnly and
        // SomeFailed fail without a full check.
        const bool succeeded = result->outcome == BoxCleaner::Removed;
        if (result->outcome == BoxCleaner::BoxGone) {
            emit callFunctionWithTwoParams(QStringLiteral("error"),
                                           QString::fromUtf8(titleErrorOccurred),
                                           QString::fromUtf8(messageBoxGone));
        } else if (result->outcome == BoxCleaner::ReadOnly) {
            emit callFunctionWithTwoParams(
                QStringLiteral("error"), QString::fromUtf8(titleErrorOccurred),
                QCoreApplication::translate(
                    "main",
                    "The box is read-only: %n file(s) could not be removed. Nothing was changed.",
                    nullptr, result->failed));
        } else if (result->outcome == BoxCleaner::SomeFailed) {
            emit callFunctionWithTwoParams(
                QStringLiteral("error"), QString::fromUtf8(titleErrorOccurred),
                QCoreApplication::translate("main", "%n file(s) could not be removed from the box.",
                                            nullptr, result->failed));
        }
        emit finished(characterId, succeeded, result->outcome == BoxCleaner::BoxGone);
    });
    worker->start(QThread::LowPriority);
}

void BoxRemoval::stop()
{
    // m_stopped keeps later lists from starting a worker; the shared flag reaches one already
    // running.
    m_stopped = true;
    if (m_stop)
        *m_stop = true;
}

bool BoxRemoval::waitForWorker(const QDeadlineTimer &deadline)
{
    return BoxFileCheck::waitOrLetGo(m_worker, this, deadline);
}
