/*
 * Plans and runs the removal of one character's files from the box. plan depends only on its
 * arguments. start copies the plan, gives it a fresh stop flag and runs BoxCleaner::remove on a
 * low-priority QThread. The result is shared with a handler that runs on this object's thread once
 * the thread ends. That handler sends the window an error message when one applies and then emits
 * finished.
 */
#include "sync/BoxRemoval.h"

#include "sync/SyncLogging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <memory>

namespace {

// Marked for extraction under the context "main".
const char *const titleErrorOccurred = QT_TRANSLATE_NOOP("main", "An error has occurred");
const char *const messageBoxGone = QT_TRANSLATE_NOOP(
    "main",
    "The box was removed or replaced during the synchronization. Connect it and try again.");

} // namespace

BoxRemoval::BoxRemoval(QObject *parent) : QObject(parent) { }

BoxCleaner::Plan BoxRemoval::plan(int characterId, const QString &root, const Files &lists,
                                  const Files &files)
{
    BoxCleaner::Plan plan;
    plan.characterId = characterId;
    plan.root = root;
    // A file another character lists stays for that character; names on
    // the box match whatever their case.
    QSet<QString> shared;
    // Holds every other character's paths, lower-cased, so a file this character shares with them
    // stays whatever its case.
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        if (it.key() == characterId)
            continue;
        for (const BoxFileCheck::File &file : it.value())
            shared.insert(file.path.toLower());
    }
    QStringList all;
    QSet<QString> seen;
    // The service's list for the character, not the check's, feeds the common folder below.
    for (const BoxFileCheck::File &file : lists.value(characterId))
        if (!file.path.isEmpty())
            all << file.path;
    for (const BoxFileCheck::File &file : files.value(characterId)) {
        const QString key = file.path.toLower();
        // Case-insensitive duplicates count once: "A/x.smp" followed by "a/X.SMP" keeps only the
        // first and adds its size once.
        if (!file.onBox || file.path.isEmpty() || shared.contains(key) || seen.contains(key))
            continue;
        seen.insert(key);
        plan.files.append(file);
        plan.bytes += file.sizeOnBox;
    }
    plan.characterFolder = BoxCleaner::commonFolder(root, all);
    return plan;
}

void BoxRemoval::start(const BoxCleaner::Plan &plan)
{
    m_running = true;
    emit started();
    const int characterId = plan.characterId;
    // Shared by the worker's lambda and the finished handler, so the result outlives both and is
    // read only after the thread ends.
    auto result = std::make_shared<BoxCleaner::Result>();
    const auto hook = m_hook;
    // Each run gets a new flag. stop() sets whichever flag is current, and the plan's copy shares
    // that flag with the worker.
    m_stop = std::make_shared<std::atomic_bool>(false);
    BoxCleaner::Plan stoppable = plan;
    stoppable.stop = m_stop;
    QThread *worker = QThread::create(
        [stoppable, result, hook] { *result = BoxCleaner::remove(stoppable, hook); });
    worker->setObjectName(QStringLiteral("BoxRemoval"));
    // Parented to this object and tracked through a QPointer, which clears when deleteLater
    // removes the thread.
    worker->setParent(this);
    m_worker = worker;
    connect(worker, &QThread::finished, this, [this, worker, result, characterId] {
        worker->deleteLater();
        m_running = false;
        qCInfo(lcSync) << "removal ended:" << int(result->outcome) << result->removed << "removed,"
                       << result->kept << "kept," << result->failed << "failed";
        // Only Removed counts as success. Removed and any outcome other than the three below show
        // no message.
        const bool succeeded = result->outcome == BoxCleaner::Removed;
        if (result->outcome == BoxCleaner::BoxGone) {
            emit callFunctionWithTwoParams(QStringLiteral("error"),
                                           QString::fromUtf8(titleErrorOccurred),
                                           QString::fromUtf8(messageBoxGone));
        } else if (result->outcome == BoxCleaner::ReadOnly) {
            // %n picks the plural form from the number of files that failed.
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
    // Before the first start there is no flag, so the call does nothing.
    if (m_stop)
        *m_stop = true;
}

bool BoxRemoval::waitForWorker(const QDeadlineTimer &deadline)
{
    return BoxFileCheck::waitOrLetGo(m_worker, this, deadline);
}
