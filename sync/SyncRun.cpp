#include "sync/SyncRun.h"

#include "box/AudioRecord.h"
#include "catalogue/Character.h"
#include "catalogue/ServiceClient.h"
#include "catalogue/ServiceReply.h"
#include "core/SettingKeys.h"
#include "sync/AudioFileItem.h"
#include "sync/Queue.h"
#include "sync/SyncLogging.h"
#include "sync/VerifyQueue.h"
#include "sync/VerifyThread.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>

namespace {

// Texts of the synchronisation, shown through the window, which translates
// them in its own context.
const char *const titleSyncComplete = QT_TRANSLATE_NOOP("main", "Synchronization complete");
const char *const messageNothingToDo = QT_TRANSLATE_NOOP("main", "No more operations required");
const char *const messageAllDownloaded = QT_TRANSLATE_NOOP(
    "main",
    "All files has been downloaded to the device. Disconnect the box from the computer "
    "and Enjoy your listening!");
const char *const titleError = QT_TRANSLATE_NOOP("main", "Error");
const char *const messageInterrupted = QT_TRANSLATE_NOOP("main", "Synchronization interrupted");
const char *const titleErrorOccurred = QT_TRANSLATE_NOOP("main", "An error has occurred");
const char *const messageVerifyCode = QT_TRANSLATE_NOOP("main", "Please verify custom code");
const char *const messageServiceUnreachable =
    QT_TRANSLATE_NOOP("main", "The story service could not be reached. Please try again later.");
const char *const titleNoRoom = QT_TRANSLATE_NOOP("main", "Not enough space on the box");
const char *const messageNoRoom = QT_TRANSLATE_NOOP(
    "main",
    "The selected stories do not fit in the free space of the box. Remove some files "
    "from the box or select fewer characters, then try again.");
const char *const textDownloading = QT_TRANSLATE_NOOP("main", "Downloading files...");
const char *const messageTooLarge = QT_TRANSLATE_NOOP(
    "main", "The story service sent more data than expected. Please try again later.");
const char *const messageBoxGone = QT_TRANSLATE_NOOP(
    "main",
    "The box was removed or replaced during the synchronization. Connect it and try again.");

QVariant text(const char *source)
{
    return QVariant(QString::fromUtf8(source));
}

} // namespace

SyncRun::SyncRun(ServiceClient *client, QObject *parent)
    : SyncPlanning(parent), m_client(client) { }

void SyncRun::endSyncRun()
{
    m_syncStage = SyncStage::Idle;
    m_listPending = false;
    m_boxLock.unlock();
    emit syncEnded();
}

void SyncRun::showSyncOutcome(int filesNotCopied, SyncOutcome outcome,
                              const QVector<DownloadEntry> &entries)
{
    const bool fetched = outcome == SyncOutcome::FilesFetched;
    if (fetched)
        emit callFunction(QStringLiteral("syncStop"));
    if (filesNotCopied > 0) {
        // The count is part of the text, so it is translated here; the window
        // shows an already translated text unchanged.
        const QString message = QCoreApplication::translate(
            "main", "%n file(s) could not be copied to the box. Please try again.", nullptr,
            filesNotCopied);
        emit callFunctionWithTwoParams(QStringLiteral("error"), text(titleErrorOccurred),
                                       QVariant(message));
    } else {
        emit callFunctionWithTwoParams(QStringLiteral("success"), text(titleSyncComplete),
                                       text(fetched ? messageAllDownloaded : messageNothingToDo));
    }
    if (!fetched)
        emit callFunction(QStringLiteral("syncStop"));
    showOutcomeLine(false, entries);
}

void SyncRun::showOutcomeLine(bool interrupted, const QVector<DownloadEntry> &entries)
{
    const QString language = emit getUserSetting(SettingKeys::language()).toString();
    const SyncReport::Line line = interrupted
        ? m_report.interrupted(entries, language)
        : m_report.completed(entries, characterTitles(), language);
    if (!line.function.isEmpty())
        emit detail(line.function, line.argument);
}

void SyncRun::verifySelected()
{
    // One run at a time: a second press while a run goes on starts nothing.
    if (m_syncStage != SyncStage::Idle) {
        qCInfo(lcSync) << "synchronisation already running; nothing started";
        return;
    }
    if (m_boxBusy) {
        qCInfo(lcSync) << "stories being removed from the box; nothing started";
        return;
    }
    m_syncStage = SyncStage::Requesting;
    emit syncStarted();

    // The box search shows its own screen when there is no box.
    emit findDevice();
    if (emit getUserSetting(SettingKeys::deviceFound()).toString() != QLatin1String("1")) {
        qCInfo(lcSync) << "no box; synchronisation not started";
        endSyncRun();
        return;
    }
    m_syncBoxRoot = emit getUserSetting(SettingKeys::devicePath()).toString();
    // Another program writing to the box: nothing is asked, nothing written.
    // Without any lock to be had the run goes on, as it would have before.
    if (m_boxLock.tryLock(m_syncBoxRoot) == BoxLock::InUse) {
        emit callFunctionWithTwoParams(QStringLiteral("error"), text(BoxLock::inUseTitle),
                                       text(BoxLock::inUseMessage));
        emit callFunction(QStringLiteral("syncStop"));
        endSyncRun();
        return;
    }
    if (m_syncQueue)
        m_syncQueue->setBoxRoot(m_syncBoxRoot);

    emit callFunction(QStringLiteral("syncStart"));
    const QString language = emit getUserSetting(SettingKeys::language()).toString();
    m_audioListReply = m_client->requestAudioList(
        m_characterModel ? m_characterModel->filteredItemsIds() : QList<int>(), m_jokerCode,
        language);
    connect(m_audioListReply->manager(), SIGNAL(finished(QNetworkReply *)), this,
            SLOT(verifySelectedCallback(QNetworkReply *)));
}

void SyncRun::verifySelectedCallback(QNetworkReply *reply)
{
    const bool current = reply && reply == m_audioListReply && m_syncStage == SyncStage::Requesting;
    const ServiceReply answer = m_client->readReply(reply, this);
    if (!current)
        return; // the run it belonged to was stopped
    m_audioListReply = nullptr;
    if (!answer.accepted()) {
        // Refused (also "result" false): say so, whatever the cause.
        qCInfo(lcSync) << "audio list refused, code" << answer.code;
        emit callFunctionWithTwoParams(QStringLiteral("error"), text(titleErrorOccurred),
                                       text(answer.tooLarge             ? messageTooLarge
                                                : m_jokerCode.isEmpty() ? messageServiceUnreachable
                                                                        : messageVerifyCode));
        emit callFunction(QStringLiteral("syncStop"));
        endSyncRun();
        return;
    }

    // A pass of a stopped run may still be returning (in a slow read of the
    // box): the plan is replaced only once it has, and the window's thread
    // does not wait for it meanwhile.
    m_pendingList = answer.data;
    m_listPending = true;
    if (m_verifyThread && m_verifyThread->isRunning()) {
        qCInfo(lcSync) << "waiting for the stopped verification to return";
        connect(m_verifyThread, &QThread::finished, this, &SyncRun::startVerification,
                Qt::UniqueConnection);
        return;
    }
    startVerification();
}

void SyncRun::startVerification()
{
    if (m_verifyThread)
        disconnect(m_verifyThread, &QThread::finished, this, &SyncRun::startVerification);
    if (m_syncStage != SyncStage::Requesting || !m_listPending)
        return;
    // After finished() the thread only has its last steps to take.
    if (m_verifyThread && m_verifyThread->isRunning() && !m_verifyThread->wait(20)) {
        QTimer::singleShot(20, this, &SyncRun::startVerification);
        return;
    }
    const QJsonArray list = m_pendingList;
    m_pendingList = QJsonArray();
    m_listPending = false;
    // A fresh plan: nothing of an earlier run is checked or fetched again.
    if (m_verifyQueue) {
        m_verifyQueue->clear();
        // Temporary files that an earlier run left anywhere on the box go
        // first, so that the room check does not count them.
        m_verifyQueue->setSweepRoot(m_syncBoxRoot);
    }
    m_refusedFiles = 0;
    m_report.start();
    const QString devicePath = emit getUserSetting(SettingKeys::devicePath()).toString();
    // A box found elsewhere since the run started is not the box of this run.
    const QString root = devicePath == m_syncBoxRoot ? m_syncBoxRoot : QString();
    const QVector<AudioRecord::Entry> entries = AudioRecord::readList(list, root);
    int checking = 0;
    for (const AudioRecord::Entry &entry : entries) {
        if (entry.verdict != AudioRecord::Accepted) {
            // Counted as not copied; the run goes on with the others.
            ++m_refusedFiles;
            m_report.refused(root, entry.characterDir,
                             entry.namesCharacter ? entry.characterId : -1);
            qCInfo(lcSync) << "record refused (" << int(entry.verdict)
                           << "):" << entry.characterDir;
            continue;
        }
        const AudioRecord::File &file = entry.file;
        AudioFileItem item(file.filePath, file.fileSize, file.id, file.audioUrl, file.audioMd5,
                           file.audioFastMd5);
        if (entry.namesCharacter)
            item.characterId = entry.characterId;
        if (m_verifyQueue && !m_verifyQueue->append(item)) {
            ++m_refusedFiles; // names a file of the plan in other case
            m_report.refused(item);
        } else
            ++checking;
    }
    qCDebug(lcSync) << "audio list:" << list.size() << "records," << m_refusedFiles << "refused";
    m_syncStage = SyncStage::Verifying;
    ++m_passesPending;
    emit setProperty(QStringLiteral("verifyInProgress"), true);
    emit verifyThreadStart();
    emit callFunctionWithParam(QStringLiteral("updateProgressBar"), 0);
    emit detail(QStringLiteral("showCheckingDetail"), checking);
}

void SyncRun::verifyCompleted()
{
    if (m_passesPending > 0)
        --m_passesPending;
    // The end of a pass whose run was stopped: nothing more to do for it.
    if (m_passesPending > 0 || m_syncStage != SyncStage::Verifying)
        return;

    emit callFunctionWithParam(QStringLiteral("setSyncText"), text(textDownloading));
    if (m_verifyQueue && m_syncQueue && m_verifyQueue->hasChanges()) {
        emit callFunctionWithParam(QStringLiteral("updateProgressBar"), 0);
        m_syncQueue->clear();
        m_verifyQueue->fillQueue(m_syncQueue);
        if (!m_syncQueue->isEmpty()) {
            // The box may have gone while its files were checked: then its
            // free space cannot be known and nothing is fetched. The box
            // search shows the connect screen itself.
            emit findDevice();
            const bool found =
                emit getUserSetting(SettingKeys::deviceFound()).toString() == QLatin1String("1");
            const QStorageInfo volume(m_syncBoxRoot);
            if (!found ||
                emit getUserSetting(SettingKeys::devicePath()).toString() != m_syncBoxRoot ||
                !volume.isValid() || !volume.isReady()) {
                qCInfo(lcSync) << "box gone during verification";
                m_syncQueue->clear();
                if (found) {
                    emit callFunction(QStringLiteral("connectDeviceFeedback"));
                    emit callFunction(QStringLiteral("syncStop"));
                }
                endSyncRun();
                return;
            }
            // Nothing is fetched when the files cannot fit on the box.
            const qint64 needed = m_verifyQueue->spaceNeeded();
            if (volume.bytesAvailable() < needed) {
                qCInfo(lcSync) << "not enough space:" << needed << "bytes needed,"
                               << volume.bytesAvailable() << "free";
                m_syncQueue->clear();
                emit callFunctionWithTwoParams(QStringLiteral("error"), text(titleNoRoom),
                                               text(messageNoRoom));
                emit callFunction(QStringLiteral("syncStop"));
                endSyncRun();
                return;
            }
            m_syncStage = SyncStage::Downloading;
            m_syncQueue->setCharacterTitles(characterTitles());
            m_syncQueue->resetInterruption();
            m_report.downloadsStarted();
            emit processQueue();
            return;
        }
    }
    // Nothing to fetch.
    showSyncOutcome(m_refusedFiles, SyncOutcome::NothingToFetch);
    endSyncRun();
}

QHash<int, QString> SyncRun::characterTitles() const
{
    QHash<int, QString> titles;
    if (!m_characterModel)
        return titles;
    for (int row = 0; row < m_characterModel->rowCount(); ++row) {
        const QModelIndex index = m_characterModel->index(row, 0);
        const QString title = m_characterModel->data(index, Character::TitleRole).toString();
        if (!title.isEmpty())
            titles.insert(m_characterModel->data(index, Character::CharacterIdRole).toInt(), title);
    }
    return titles;
}

void SyncRun::interruptSync()
{
    switch (m_syncStage) {
    case SyncStage::Idle:
        return;
    case SyncStage::Downloading:
        // The queue stops at the next data of the download or before the
        // next file, and ends the run with syncInterrupted().
        if (m_syncQueue)
            m_syncQueue->interrupt();
        return;
    case SyncStage::Requesting:
        if (m_audioListReply) {
            QNetworkReply *reply = m_audioListReply;
            m_audioListReply = nullptr;
            reply->abort();
        }
        break;
    case SyncStage::Verifying:
        // The pass ends at the next file; its completion is then ignored.
        if (m_verifyThread)
            m_verifyThread->stopProcess();
        break;
    }
    qCInfo(lcSync) << "synchronisation stopped by the user";
    syncInterrupted();
}

void SyncRun::syncCompleted()
{
    if (m_syncStage != SyncStage::Downloading)
        return;
    const int failed = m_syncQueue ? m_syncQueue->failedCount() : 0;
    // A box that went away (or another one in its place) got nothing more.
    const bool boxGone = m_syncQueue && m_syncQueue->boxWentAway();
    // A full box took no further file.
    const bool boxFull = !boxGone && m_syncQueue && m_syncQueue->boxFull();
    const QVector<DownloadEntry> fetched =
        m_syncQueue ? m_syncQueue->entries() : QVector<DownloadEntry>();
    if (m_syncQueue)
        m_syncQueue->clear();
    endSyncRun();
    if (boxGone) {
        emit callFunction(QStringLiteral("syncStop"));
        emit callFunctionWithTwoParams(QStringLiteral("error"), text(titleErrorOccurred),
                                       text(messageBoxGone));
        return;
    }
    if (boxFull) {
        emit callFunction(QStringLiteral("syncStop"));
        emit callFunctionWithTwoParams(QStringLiteral("error"), text(titleNoRoom),
                                       text(messageNoRoom));
        return;
    }
    showSyncOutcome(failed + m_refusedFiles, SyncOutcome::FilesFetched, fetched);
}

void SyncRun::syncInterrupted()
{
    if (m_syncStage == SyncStage::Idle)
        return;
    // How far the downloads got, when they had begun.
    QVector<DownloadEntry> entries;
    if (m_syncQueue && m_syncStage == SyncStage::Downloading)
        entries = m_syncQueue->entries();
    if (m_syncQueue)
        m_syncQueue->clear();
    endSyncRun();
    emit callFunction(QStringLiteral("syncStop"));
    emit callFunctionWithTwoParams(QStringLiteral("error"), text(titleError),
                                   text(messageInterrupted));
    showOutcomeLine(true, entries);
}
