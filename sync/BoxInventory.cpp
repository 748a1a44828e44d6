#include "sync/BoxInventory.h"

#include "catalogue/Character.h"
#include "catalogue/ServiceClient.h"
#include "catalogue/ServiceReply.h"
#include "sync/BoxPath.h"
#include "sync/SyncLogging.h"
#include "sync/VerifyQueue.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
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

} // namespace

BoxInventory::BoxInventory(QObject *parent) : QObject(parent)
{
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, &BoxInventory::startCheck);
}

BoxInventory::~BoxInventory()
{
    cancel();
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
    fail();
}

void BoxInventory::syncStarted()
{
    m_syncRunning = true;
    cancel();
}

void BoxInventory::syncEnded()
{
    m_syncRunning = false;
    scheduleCheck();
}

void BoxInventory::scheduleCheck()
{
    if (!m_syncRunning)
        m_soon.start();
}

void BoxInventory::cancel()
{
    m_soon.stop();
    if (m_job)
        m_job->cancelled = true;
    m_job.reset();
    m_pendingList = nullptr;
}

void BoxInventory::fail()
{
    m_files.clear();
    if (m_model)
        m_model->setBoxStates({});
    updateRoom();
}

void BoxInventory::startCheck()
{
    cancel();
    if (m_syncRunning)
        return;
    if ((emit getUserSetting(QStringLiteral("device_found"))).toString() != QLatin1String("1")) {
        boxMissing();
        return;
    }
    m_boxRoot = (emit getUserSetting(QStringLiteral("device_path"))).toString();
    m_freeBytes = (emit getUserSetting(QStringLiteral("available_space"))).toLongLong();
    emit setProperty(QStringLiteral("boxFreeSpace"), double(m_freeBytes));
    updateRoom();

    if (!m_model || !m_client || m_model->rowCount() == 0)
        return;
    QByteArray body;
    m_askedIds.clear();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const int id = m_model->data(m_model->index(row, 0), Character::CharacterIdRole).toInt();
        if (m_askedIds.contains(id))
            continue;
        m_askedIds.insert(id);
        body += QByteArrayLiteral("&ids[]=") + QByteArray::number(id);
    }
    const QString language = (emit getUserSetting(QStringLiteral("language"))).toString();
    m_client->buildRequest(QStringLiteral("/da/audio?language_code=") + language);
    m_pendingList = m_client->currentManager();
    connect(m_pendingList, &QNetworkAccessManager::finished, this,
            &BoxInventory::audioListReceived);
    m_client->send("POST", body);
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
        fail();
        emit checked(false);
        return;
    }

    auto job = std::make_shared<Job>();
    job->root = m_boxRoot;
    for (const QJsonValue &element : answer.data) {
        const QJsonObject record = element.toObject();
        // Without the character it belongs to, a file says nothing about any
        // tile: the whole list is of no use then.
        const int characterId = record.value(QLatin1String("characterId")).toInt();
        if (!m_askedIds.contains(characterId)) {
            qCInfo(lcSync) << "box check: a file of no character asked for";
            fail();
            emit checked(false);
            return;
        }
        File file;
        file.path =
            BoxPath::filePath(m_boxRoot, record.value(QLatin1String("characterDir")).toString());
        file.fileSize = record.value(QLatin1String("fileSize")).toInt();
        file.audioMd5 = record.value(QLatin1String("audioMd5")).toString();
        file.audioFastMd5 = record.value(QLatin1String("audioFastMd5")).toString();
        job->characterIds.append(characterId);
        job->files.append(file);
    }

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
            fail();
            emit checked(false);
            return;
        }
    }
    m_files.clear();
    for (int i = 0; i < job->files.size(); ++i)
        m_files[job->characterIds.at(i)].append(job->files.at(i));
    QHash<int, QString> states;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        int there = 0;
        for (const File &file : it.value())
            there += file.onBox ? 1 : 0;
        states.insert(it.key(),
                      there == it.value().size() ? QStringLiteral("all")
                          : there == 0           ? QStringLiteral("none")
                                                 : QStringLiteral("some"));
    }
    if (m_model)
        m_model->setBoxStates(states);
    updateRoom();
    emit checked(true);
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
