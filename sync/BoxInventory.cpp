#include "sync/BoxInventory.h"

#include "catalogue/Character.h"
#include "catalogue/ServiceClient.h"
#include "catalogue/ServiceReply.h"
#include "sync/AudioRecord.h"
#include "sync/BoxCleaner.h"
#include "sync/BoxIdentity.h"
#include "sync/BoxPath.h"
#include "sync/SyncLogging.h"
#include "sync/VerifyQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QStorageInfo>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <atomic>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// The files of one check and their outcome. The worker thread writes the
// outcome; the main thread reads it only after the thread has finished.
struct BoxInventory::Job
{
    QString root;
    QVector<int> characterIds; // one per file, in list order
    QVector<File> files;
    QVector<int> checkedIds; // the characters checked, also those without files
    bool rootUnreadable = false;
    std::atomic<bool> cancelled{false};
};

namespace {

// Keeps the check from competing with the window and a run for the
// processor: below normal priority, and on Linux a nice thread too, since
// threads there share one priority unless their nice value differs.
void lowerPriority()
{
#ifdef Q_OS_LINUX
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#endif
}

// How many files ahead of the one being checked the disk is asked to read.
constexpr int readAhead = 32;

// Asks the system to start reading the bytes the check of a file will read
// (the fast-digest window of a long file, a short file whole), so that the
// reads of many files overlap instead of waiting on the disk one by one.
// Only a hint: nothing is read here and failures are ignored.
void hintReads(const BoxInventory::File &file)
{
#ifdef Q_OS_LINUX
    if (file.path.isEmpty())
        return;
    // Non-blocking, so that a special file of that name cannot hold the
    // worker up.
    const int fd =
        ::open(QFile::encodeName(file.path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    const bool fast = file.fileSize >= VerifyQueue::fastDigestThreshold;
    const off_t offset = fast ? VerifyQueue::fastDigestOffset : 0;
    const off_t length = fast ? VerifyQueue::fastDigestThreshold - VerifyQueue::fastDigestOffset
                              : std::max(0, file.fileSize);
    ::posix_fadvise(fd, offset, length, POSIX_FADV_WILLNEED);
    ::close(fd);
#else
    Q_UNUSED(file)
#endif
}

const char *const titleErrorOccurred = QT_TRANSLATE_NOOP("main", "An error has occurred");
const char *const messageBoxGone = QT_TRANSLATE_NOOP(
    "main",
    "The box was removed or replaced during the synchronization. Connect it and try again.");

// A record refused by the rules of synchronisation is a file that cannot be on
// the box and takes no room: a run would not fetch it either.
BoxInventory::File fileOf(const AudioRecord::Entry &entry)
{
    BoxInventory::File file;
    if (entry.verdict != AudioRecord::Accepted)
        return file;
    file.path = entry.item.filePath;
    file.fileSize = entry.item.fileSize;
    file.audioMd5 = entry.item.audioMd5;
    file.audioFastMd5 = entry.item.audioFastMd5;
    return file;
}

} // namespace

BoxInventory::BoxInventory(QObject *parent) : QObject(parent)
{
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, &BoxInventory::startCheck);
}

BoxInventory::~BoxInventory()
{
    // The client may be gone already: its requests are left as they are.
    cancel(false);
    waitForWorkers();
}

void BoxInventory::setCharacterModel(Character *model)
{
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
}

bool BoxInventory::isOnBox(const File &file, qint64 *sizeOnBox, bool *unreadable)
{
    *sizeOnBox = 0;
    if (unreadable)
        *unreadable = false;
    if (file.path.isEmpty())
        return false;
    const QFileInfo info(file.path);
    if (!info.isFile())
        return false;
    *sizeOnBox = info.size();
    const bool fast = file.fileSize >= VerifyQueue::fastDigestThreshold;
    // A short file of another length cannot have the announced digest.
    if (!fast && info.size() != file.fileSize)
        return false;
    const QByteArray digest =
        fast ? VerifyQueue::fastDigest(file.path) : VerifyQueue::fullDigest(file.path);
    if (digest.isEmpty()) {
        if (unreadable)
            *unreadable = true;
        return false;
    }
    return QString::fromLatin1(digest.toHex()) == (fast ? file.audioFastMd5 : file.audioMd5);
}

qint64 BoxInventory::roomMissing(const QList<File> &files, qint64 freeBytes)
{
    // As the run counts it: each new file is written beside the one it
    // replaces, so the peak is the growth so far plus the next whole file.
    qint64 growth = 0;
    qint64 peak = 0;
    for (const File &file : files) {
        if (file.onBox)
            continue;
        const qint64 incoming = std::max(0, file.fileSize);
        peak = std::max(peak, growth + incoming);
        growth += incoming - file.sizeOnBox;
    }
    return std::max<qint64>(0, peak - std::max<qint64>(0, freeBytes));
}

void BoxInventory::boxFound()
{
    scheduleCheck();
}

void BoxInventory::boxMissing()
{
    cancel();
    m_boxRoot.clear();
    m_freeBytes = -1;
    emit setProperty(QStringLiteral("boxFreeSpace"), -1.0);
    forget();
    fail();
}

void BoxInventory::syncStarted()
{
    m_syncRunning = true;
    cancel();
    // The run's characters are the ones checked again once it ends.
    m_onlyIds.clear();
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
    // In the order given, ahead of the others still to ask for.
    QList<int> first;
    for (const QVariant &value : characterIds) {
        const int id = value.toInt();
        if (m_toAsk.removeAll(id) > 0)
            first.append(id);
    }
    m_toAsk = first + m_toAsk;
}

void BoxInventory::cancel(bool abortRequests)
{
    m_soon.stop();
    if (m_job)
        m_job->cancelled = true;
    m_job.reset();
    m_pendingList = nullptr;
    m_toAsk.clear();
    m_ready.clear();
    m_roundActive = false;
    const QList<InFlight> inFlight = m_inFlight;
    m_inFlight.clear();
    for (const InFlight &request : inFlight) {
        if (request.reply && abortRequests)
            request.reply->abort(); // read and released by characterListReceived()
    }
}

void BoxInventory::forget()
{
    m_lists.clear();
    m_files.clear();
    m_states.clear();
    m_boxIdentity.clear();
}

void BoxInventory::fail()
{
    m_files.clear();
    m_states.clear();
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
    const bool onlySome = m_onlySome;
    const QSet<int> onlyIds = m_onlyIds;
    m_onlySome = false;
    m_onlyIds.clear();
    cancel();
    if (m_syncRunning)
        return;
    // The removal's end checks again.
    if (m_removing) {
        m_checkAfterRemoval = true;
        return;
    }
    if ((emit getUserSetting(QStringLiteral("device_found"))).toString() != QLatin1String("1")) {
        boxMissing();
        return;
    }
    const QString root = (emit getUserSetting(QStringLiteral("device_path"))).toString();
    const QString language = (emit getUserSetting(QStringLiteral("language"))).toString();
    const QString identity = BoxIdentity::of(root).toString();
    // What was learnt holds for one box in one language.
    if (root != m_boxRoot || language != m_language || identity != m_boxIdentity) {
        forget();
        publishStates();
    }
    m_boxRoot = root;
    m_language = language;
    m_boxIdentity = identity;
    m_freeBytes = (emit getUserSetting(QStringLiteral("available_space"))).toLongLong();
    emit setProperty(QStringLiteral("boxFreeSpace"), double(m_freeBytes));
    updateRoom();

    if (!m_model || !m_client || m_model->rowCount() == 0)
        return;
    QList<int> ids;
    QSet<int> seen;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const int id = m_model->data(m_model->index(row, 0), Character::CharacterIdRole).toInt();
        if (seen.contains(id) || (onlySome && !onlyIds.contains(id)))
            continue;
        seen.insert(id);
        ids.append(id);
    }
    if (ids.isEmpty())
        return;
    m_roundActive = true;
    m_roundFailed = false;
    if (!m_perCharacter) {
        m_askedIds = seen;
        m_pendingList = m_client->requestAudioList(ids, QString(), language)->manager();
        connect(m_pendingList, &QNetworkAccessManager::finished, this,
                &BoxInventory::audioListReceived);
        return;
    }
    for (int id : qAsConst(ids)) {
        if (m_lists.contains(id))
            m_ready.append(id);
        else
            m_toAsk.append(id);
    }
    askNext();
    checkReadyFiles();
}

void BoxInventory::audioListReceived(QNetworkReply *reply)
{
    if (!reply || !m_client)
        return;
    const bool current = m_pendingList && reply->manager() == m_pendingList;
    // Read in any case, which also releases the reply and its manager.
    const ServiceReply answer = m_client->readReply(reply);
    if (!current)
        return;
    m_pendingList = nullptr;
    if (!answer.accepted()) {
        qCInfo(lcSync) << "box check: audio list refused, code" << answer.code;
        m_roundActive = false;
        fail();
        emit checked(false);
        return;
    }

    const QVector<AudioRecord::Entry> entries = AudioRecord::readList(answer.data, m_boxRoot);
    const bool namesCharacters =
        std::any_of(entries.cbegin(), entries.cend(),
                    [](const AudioRecord::Entry &entry) { return entry.namesCharacter; });
    if (!entries.isEmpty() && !namesCharacters) {
        // The service as it is: its records cannot be told apart by
        // character, so each character is asked for on its own.
        qCInfo(lcSync) << "box check: records name no character; asking per character";
        m_perCharacter = true;
        for (int row = 0; m_model && row < m_model->rowCount(); ++row) {
            const int id =
                m_model->data(m_model->index(row, 0), Character::CharacterIdRole).toInt();
            if (m_askedIds.contains(id) && !m_toAsk.contains(id))
                m_toAsk.append(id);
        }
        askNext();
        return;
    }
    QHash<int, QList<File>> lists;
    for (int id : qAsConst(m_askedIds))
        lists.insert(id, {});
    for (const AudioRecord::Entry &entry : entries) {
        // Without the character it belongs to, a file says nothing about any
        // tile: the whole list is of no use then.
        if (!m_askedIds.contains(entry.characterId)) {
            qCInfo(lcSync) << "box check: a file of no character asked for";
            m_roundActive = false;
            fail();
            emit checked(false);
            return;
        }
        lists[entry.characterId].append(fileOf(entry));
    }
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        m_lists.insert(it.key(), it.value());
        m_ready.append(it.key());
    }
    checkReadyFiles();
}

void BoxInventory::askNext()
{
    while (m_client && m_inFlight.size() < maxRequestsInFlight && !m_toAsk.isEmpty()) {
        const int id = m_toAsk.takeFirst();
        // Behind whatever else the program asks for.
        QNetworkReply *reply =
            m_client->requestAudioList({id}, QString(), m_language, QNetworkRequest::LowPriority);
        m_inFlight.append({reply, id});
        connect(reply->manager(), &QNetworkAccessManager::finished, this,
                &BoxInventory::characterListReceived);
    }
}

void BoxInventory::characterListReceived(QNetworkReply *reply)
{
    if (!reply || !m_client)
        return;
    int characterId = 0;
    bool current = false;
    for (int i = 0; i < m_inFlight.size(); ++i) {
        if (m_inFlight.at(i).reply == reply) {
            characterId = m_inFlight.at(i).characterId;
            m_inFlight.removeAt(i);
            current = true;
            break;
        }
    }
    const ServiceReply answer = m_client->readReply(reply);
    if (!current)
        return;
    QList<File> files;
    bool usable = answer.accepted();
    if (usable) {
        const QVector<AudioRecord::Entry> entries = AudioRecord::readList(answer.data, m_boxRoot);
        for (const AudioRecord::Entry &entry : entries) {
            // A record that names another character than the one asked for
            // makes the list doubtful.
            if (entry.namesCharacter && entry.characterId != characterId)
                usable = false;
            files.append(fileOf(entry));
        }
    }
    if (usable) {
        m_lists.insert(characterId, files);
        m_ready.append(characterId);
    } else {
        qCInfo(lcSync) << "box check: audio list of character" << characterId << "refused, code"
                       << answer.code;
        m_roundFailed = true;
        m_files.remove(characterId);
        if (m_states.remove(characterId) > 0)
            publishStates();
    }
    askNext();
    checkReadyFiles();
    endRoundIfDone();
}

void BoxInventory::checkReadyFiles()
{
    if (m_job || m_ready.isEmpty())
        return;
    auto job = std::make_shared<Job>();
    job->root = m_boxRoot;
    for (int id : qAsConst(m_ready)) {
        for (const File &file : m_lists.value(id)) {
            job->characterIds.append(id);
            job->files.append(file);
        }
        job->checkedIds.append(id);
    }
    m_ready.clear();

    m_job = job;
    qCDebug(lcSync) << "box check:" << job->files.size() << "files to look at";
    QThread *worker = QThread::create([job] {
        lowerPriority();
        const QFileInfo root(job->root);
        if (!root.isDir() || !root.isReadable()) {
            job->rootUnreadable = true;
            return;
        }
        int hinted = 0;
        for (int i = 0; i < job->files.size(); ++i) {
            if (job->cancelled)
                return;
            for (; hinted < job->files.size() && hinted <= i + readAhead; ++hinted)
                hintReads(job->files.at(hinted));
            File &file = job->files[i];
            file.onBox = isOnBox(file, &file.sizeOnBox, &file.unreadable);
        }
    });
    worker->setParent(this);
    m_workers.append(worker);
    connect(worker, &QThread::finished, this, [this, job, worker] {
        m_workers.removeAll(worker);
        worker->deleteLater();
        filesChecked(job);
    });
    worker->start(QThread::LowestPriority);
}

void BoxInventory::filesChecked(const std::shared_ptr<Job> &job)
{
    if (job != m_job || job->cancelled)
        return;
    m_job.reset();

    // A box that cannot be read says nothing about any tile.
    for (const File &file : qAsConst(job->files)) {
        if (file.unreadable || job->rootUnreadable) {
            qCInfo(lcSync) << "box check: cannot read"
                           << (job->rootUnreadable ? job->root : file.path);
            cancel();
            fail();
            emit checked(false);
            return;
        }
    }
    for (int id : qAsConst(job->checkedIds)) {
        m_files.remove(id);
        m_states.remove(id);
    }
    for (int i = 0; i < job->files.size(); ++i)
        m_files[job->characterIds.at(i)].append(job->files.at(i));
    for (int id : qAsConst(job->checkedIds)) {
        const QList<File> files = m_files.value(id);
        if (files.isEmpty())
            continue; // a character without files has no state
        int there = 0;
        for (const File &file : files)
            there += file.onBox ? 1 : 0;
        m_states.insert(id,
                        there == files.size() ? QStringLiteral("all")
                            : there == 0      ? QStringLiteral("none")
                                              : QStringLiteral("some"));
    }
    publishStates();
    checkReadyFiles();
    endRoundIfDone();
}

void BoxInventory::endRoundIfDone()
{
    if (!m_roundActive || m_job || !m_ready.isEmpty() || !m_toAsk.isEmpty() ||
        !m_inFlight.isEmpty() || m_pendingList)
        return;
    m_roundActive = false;
    emit checked(!m_roundFailed);
}

void BoxInventory::updateRoom()
{
    // The selected characters' files in grid order, each file once.
    QList<File> files;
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
    const qint64 missing = m_freeBytes < 0 ? 0 : roomMissing(files, m_freeBytes);
    emit setProperty(QStringLiteral("boxMissingSpace"), double(missing));
}

void BoxInventory::waitForWorkers()
{
    // Bounded: a cancelled check ends after the file it is reading, which a
    // slow box can stretch. A worker still reading then is let go rather than
    // destroyed while it runs; it holds only its own job, and nothing it
    // reports reaches this object any more.
    QDeadlineTimer deadline(1000);
    for (const QPointer<QThread> &worker : qAsConst(m_workers)) {
        if (worker && !worker->wait(deadline)) {
            worker->disconnect(this);
            worker->setParent(nullptr);
            QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        }
    }
}

namespace {

// The plan of a removal from what the last check found.
BoxCleaner::Plan planOf(int characterId, const QString &root,
                        const QHash<int, QList<BoxInventory::File>> &lists,
                        const QHash<int, QList<BoxInventory::File>> &files)
{
    BoxCleaner::Plan plan;
    plan.characterId = characterId;
    plan.root = root;
    // A file another character lists stays for that character; names on
    // the box match whatever their case.
    QSet<QString> shared;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        if (it.key() == characterId)
            continue;
        for (const BoxInventory::File &file : it.value())
            shared.insert(file.path.toLower());
    }
    QStringList all;
    QSet<QString> seen;
    for (const BoxInventory::File &file : lists.value(characterId))
        if (!file.path.isEmpty())
            all << file.path;
    for (const BoxInventory::File &file : files.value(characterId)) {
        const QString key = file.path.toLower();
        if (!file.onBox || file.path.isEmpty() || shared.contains(key) || seen.contains(key))
            continue;
        seen.insert(key);
        plan.files.append(file);
        plan.bytes += file.sizeOnBox;
    }
    plan.characterFolder = BoxCleaner::commonFolder(root, all);
    return plan;
}

} // namespace

QVariantMap BoxInventory::removalPlan(int characterId) const
{
    QVariantMap out{{QStringLiteral("files"), 0}, {QStringLiteral("bytes"), 0.0}};
    if (m_syncRunning || m_removing || m_boxRoot.isEmpty())
        return out;
    const BoxCleaner::Plan plan = planOf(characterId, m_boxRoot, m_lists, m_files);
    out.insert(QStringLiteral("files"), plan.files.size());
    out.insert(QStringLiteral("bytes"), double(plan.bytes));
    return out;
}

bool BoxInventory::removeCharacter(int characterId)
{
    if (m_syncRunning || m_removing || m_boxRoot.isEmpty())
        return false;
    BoxCleaner::Plan plan = planOf(characterId, m_boxRoot, m_lists, m_files);
    if (plan.files.isEmpty())
        return false;
    plan.box = BoxIdentity::of(m_boxRoot);
    cancel();
    m_removing = true;
    emit removalStarted();
    qCInfo(lcSync) << "removing" << plan.files.size() << "files of character" << characterId;

    auto result = std::make_shared<BoxCleaner::Result>();
    const auto hook = m_removalHook;
    QThread *worker =
        QThread::create([plan, result, hook] { *result = BoxCleaner::remove(plan, hook); });
    worker->setParent(this);
    m_workers.append(worker);
    connect(worker, &QThread::finished, this, [this, worker, result, characterId] {
        m_workers.removeAll(worker);
        worker->deleteLater();
        m_removing = false;
        qCInfo(lcSync) << "removal ended:" << int(result->outcome) << result->removed << "removed,"
                       << result->kept << "kept," << result->failed << "failed";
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
        emit removalFinished(characterId, succeeded);
        if (result->outcome == BoxCleaner::BoxGone || m_checkAfterRemoval) {
            m_checkAfterRemoval = false;
            scheduleCheck();
            return;
        }
        // The room it freed, then what is left of the character.
        const QStorageInfo volume(m_boxRoot);
        if (volume.isValid() && volume.isReady()) {
            m_freeBytes = volume.bytesAvailable();
            emit saveUserSetting(QStringLiteral("available_space"),
                                 QVariant::fromValue<qint64>(m_freeBytes));
            emit setProperty(QStringLiteral("boxFreeSpace"), double(m_freeBytes));
        }
        scheduleCheckOf({characterId});
    });
    worker->start(QThread::LowPriority);
    return true;
}
