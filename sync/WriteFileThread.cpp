#include "sync/WriteFileThread.h"

#include "sync/BoxPath.h"
#include "sync/SyncLogging.h"
#include "sync/VerifyQueue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

const QString WriteFileThread::tempSuffix = QStringLiteral(".fablemoor-part");

struct WriteFileThread::Job
{
    quint64 id = 0;
    QString path;
    QString expectedMd5;
    QString expectedFastMd5;
    // Under the mutex: bytes handed over and not yet taken by the worker.
    std::deque<QByteArray> chunks;
    bool ended = false;
    bool complete = false;
    // Set by endFile(false) and dropAll(); read by the worker between parts
    // and before the rename.
    std::atomic_bool dropped{false};

    // The worker's own.
    bool opened = false;
    bool skip = false; // empty path: nothing to write, counts as done
    bool failed = false;
    bool boxGone = false;
    QCryptographicHash md5{QCryptographicHash::Md5};
    // The same over the fast-digest window, and how many bytes came so far.
    QCryptographicHash windowMd5{QCryptographicHash::Md5};
    qint64 received = 0;
    QString folder;

    // Takes one more piece of the body into both digests.
    void addToDigests(const QByteArray &bytes)
    {
        md5.addData(bytes);
        const qint64 begin = qMax<qint64>(received, VerifyQueue::fastDigestOffset);
        const qint64 end = qMin<qint64>(received + bytes.size(), VerifyQueue::fastDigestThreshold);
        if (begin < end)
            windowMd5.addData(bytes.constData() + (begin - received), int(end - begin));
        received += bytes.size();
    }

    // Whether the body is what the service announced: its MD5 when
    // announced, else the MD5 of its fast-digest window when that was, else
    // whatever arrived (the status and length checks have passed).
    bool bodyMatches()
    {
        if (!expectedMd5.isEmpty())
            return QString::fromLatin1(md5.result().toHex())
                       .compare(expectedMd5, Qt::CaseInsensitive) == 0;
        if (!expectedFastMd5.isEmpty())
            return QString::fromLatin1(windowMd5.result().toHex())
                       .compare(expectedFastMd5, Qt::CaseInsensitive) == 0;
        return true;
    }
#ifdef Q_OS_UNIX
    int folderHandle = -1;
    int fileHandle = -1;
    QByteArray name;
    QByteArray tempName;
#else
    QFile file;
#endif
};

namespace {

#ifdef Q_OS_UNIX
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, qint64(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Opens the folder name below dir, creating it when missing; never follows
// a link.
int openFolder(int dir, const QByteArray &name)
{
    int fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(dir, name.constData(), 0777) != 0 && errno != EEXIST)
            return -1;
        fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    return fd;
}
#else
bool syncToDevice(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return true;
#endif
}

bool renameOver(const QString &source, const QString &target)
{
#ifdef Q_OS_WIN
    return ::MoveFileExW(
               reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(source).utf16()),
               reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    QFile::remove(target);
    return QFile::rename(source, target);
#endif
}
#endif

} // namespace

WriteFileThread::WriteFileThread(QObject *parent) : QThread(parent) { }

WriteFileThread::~WriteFileThread()
{
    {
        QMutexLocker lock(&m_mutex);
        for (const auto &job : m_jobs) {
            job->chunks.clear();
            job->ended = true;
            job->complete = false;
        }
        m_wake.wakeAll();
    }
    wait();
    closeRoot();
}

void WriteFileThread::setData(const QString &path, const QByteArray &data)
{
    auto job = std::make_shared<Job>();
    job->path = path;
    job->chunks.push_back(data);
    job->ended = true;
    job->complete = true;
    m_buffered += data.size();
    QMutexLocker lock(&m_mutex);
    job->id = m_nextFile++;
    m_jobs.push_back(job);
    m_wake.wakeAll();
}

void WriteFileThread::setExpectedMd5(const QString &md5)
{
    QMutexLocker lock(&m_mutex);
    if (!m_jobs.empty() && !m_jobs.back()->opened)
        m_jobs.back()->expectedMd5 = md5;
}

void WriteFileThread::setBoxRoot(const QString &root)
{
    wait();
    closeRoot();
    m_root = root;
    m_cleanedFolders.clear();
    m_boxGone.store(false);
    m_boxReadOnly.store(false);
    m_identity = root.isEmpty() || !QFileInfo(root).isDir() ? BoxIdentity() : BoxIdentity::of(root);
    if (!root.isEmpty())
        qCInfo(lcSync) << "box of this run:" << m_identity.toString();
}

void WriteFileThread::setStageHook(std::function<void(const QString &, const QString &)> hook)
{
    m_stageHook = std::move(hook);
}

quint64 WriteFileThread::beginFile(const QString &path, const QString &expectedMd5,
                                   const QString &expectedFastMd5)
{
    auto job = std::make_shared<Job>();
    job->path = path;
    job->expectedMd5 = expectedMd5;
    job->expectedFastMd5 = expectedFastMd5;
    quint64 id;
    {
        QMutexLocker lock(&m_mutex);
        id = job->id = m_nextFile++;
        m_jobs.push_back(job);
        m_wake.wakeAll();
    }
    ensureRunning();
    return id;
}

void WriteFileThread::appendData(quint64 file, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    for (auto it = m_jobs.rbegin(); it != m_jobs.rend(); ++it) {
        if ((*it)->id == file) {
            if ((*it)->ended)
                return;
            m_buffered += bytes.size();
            (*it)->chunks.push_back(bytes);
            m_wake.wakeAll();
            return;
        }
    }
}

void WriteFileThread::endFile(quint64 file, bool complete)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_jobs.rbegin(); it != m_jobs.rend(); ++it) {
        Job &job = **it;
        if (job.id != file)
            continue;
        if (job.ended)
            return;
        job.ended = true;
        job.complete = complete;
        if (!complete) {
            job.dropped = true;
            // Nothing of a dropped file needs writing.
            qint64 dropped = 0;
            for (const QByteArray &c : job.chunks)
                dropped += c.size();
            job.chunks.clear();
            lock.unlock();
            releaseBuffered(dropped);
            lock.relock();
        }
        m_wake.wakeAll();
        return;
    }
}

void WriteFileThread::dropAll()
{
    qint64 dropped = 0;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto &job : m_jobs) {
            job->dropped = true;
            if (!job->ended) {
                job->ended = true;
                job->complete = false;
            }
            for (const QByteArray &c : job->chunks)
                dropped += c.size();
            job->chunks.clear();
        }
        m_wake.wakeAll();
    }
    releaseBuffered(dropped);
}

WriteFileThread::Result WriteFileThread::takeResult()
{
    QMutexLocker lock(&m_mutex);
    if (m_results.empty())
        return Result();
    const Result r = m_results.front();
    m_results.pop_front();
    return r;
}

void WriteFileThread::ensureRunning()
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_leaving && isRunning())
            return;
    }
    // Ending, or ended: let it return before starting it again.
    wait();
    {
        QMutexLocker lock(&m_mutex);
        m_leaving = false;
    }
    start();
}

void WriteFileThread::releaseBuffered(qint64 bytes)
{
    if (bytes <= 0)
        return;
    const qint64 before = m_buffered.fetch_sub(bytes);
    const qint64 after = before - bytes;
    if (before >= bufferLimit / 2 && after < bufferLimit / 2)
        emit bufferDrained();
}

void WriteFileThread::run()
{
#ifdef Q_OS_LINUX
    // Below the window's thread: writing and hashing never take a processor
    // from it. (Thread priorities of SCHED_OTHER are nice values on Linux.)
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 5);
#endif
    for (;;) {
        std::shared_ptr<Job> job;
        std::deque<QByteArray> chunks;
        bool ended = false;
        bool complete = false;
        {
            QMutexLocker lock(&m_mutex);
            m_leaving = false;
            for (;;) {
                if (m_jobs.empty()) {
                    m_leaving = true;
                    break;
                }
                job = m_jobs.front();
                if (!job->chunks.empty() || job->ended)
                    break;
                m_wake.wait(&m_mutex);
            }
            if (m_leaving) {
                lock.unlock();
                closeRoot();
                return;
            }
            chunks.swap(job->chunks);
            ended = job->ended;
            complete = job->complete;
        }
        if (!job->opened && (!chunks.empty() || complete))
            openFile(*job);
        qint64 bytes = 0;
        for (const QByteArray &c : chunks) {
            // A dropped file gets none of its remaining parts.
            if (!job->dropped)
                writeChunk(*job, c);
            bytes += c.size();
        }
        chunks.clear();
        releaseBuffered(bytes);
        if (!ended)
            continue;

        const bool ok = finishFile(*job);
        {
            QMutexLocker lock(&m_mutex);
            m_jobs.pop_front();
            m_results.push_back(Result{job->id, ok, job->boxGone});
        }
        m_succeeded.store(ok);
        m_lastFoundNoBox.store(job->boxGone);
        emit writeFileComplete();
    }
}

bool WriteFileThread::checkBox()
{
    if (m_root.isEmpty())
        return true;
    if (m_boxGone.load())
        return false;
    if (!m_identity.isValid()) {
        markBoxGone("no volume at the box's folder when the run began", true);
        return false;
    }
    const BoxIdentity now = BoxIdentity::of(m_root);
    if (!now.sameBoxAs(m_identity)) {
        qCInfo(lcSync) << "box changed:" << m_identity.toString() << "now" << now.toString();
        markBoxGone("another volume, or none, at the box's folder");
        return false;
    }
    return true;
}

bool WriteFileThread::isBoxVolume(const QStorageInfo &volume) const
{
    return volume.isValid() && volume.isReady() && !volume.isReadOnly() &&
        QString::fromLocal8Bit(volume.device()) == m_identity.device();
}

void WriteFileThread::markBoxGone(const char *why, bool stillThere)
{
    if (!m_boxGone.load())
        m_boxReadOnly.store(stillThere);
    if (!m_boxGone.exchange(true)) {
        qCInfo(lcSync) << "the box is gone:" << why;
        emit boxLost();
    }
}

#ifdef Q_OS_UNIX

bool WriteFileThread::openRoot()
{
    if (m_rootHandle >= 0)
        return true;
    if (!m_identity.isValid()) {
        markBoxGone("no volume at the box's folder when the run began", true);
        return false;
    }
    const BoxIdentity now = BoxIdentity::of(m_root);
    if (!now.sameBoxAs(m_identity)) {
        qCInfo(lcSync) << "box changed:" << m_identity.toString() << "now" << now.toString();
        markBoxGone("another volume at the box's folder");
        return false;
    }
    const int fd =
        ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || quint64(st.st_dev) != m_identity.fileSystemId()) {
        if (fd >= 0)
            ::close(fd);
        markBoxGone("the box's folder is on another file system");
        return false;
    }
    m_rootHandle = fd;
    return true;
}

void WriteFileThread::closeRoot()
{
    if (m_rootHandle >= 0) {
        ::close(m_rootHandle);
        m_rootHandle = -1;
    }
}

bool WriteFileThread::rootStillTheBox()
{
    if (m_boxGone.load() || m_rootHandle < 0)
        return false;
    struct stat held, named;
    const bool same = ::fstat(m_rootHandle, &held) == 0 &&
        ::stat(QFile::encodeName(m_root).constData(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino && quint64(held.st_dev) == m_identity.fileSystemId();
    if (!same) {
        markBoxGone("the box's folder no longer holds the box");
        return false;
    }
    const QStorageInfo volume(m_root);
    if (!isBoxVolume(volume)) {
        markBoxGone(volume.isReadOnly() ? "read-only" : "volume not ready", volume.isReadOnly());
        return false;
    }
    return true;
}

void WriteFileThread::openFile(Job &job)
{
    job.opened = true;
    if (job.path.isEmpty()) {
        job.skip = true;
        return;
    }
    auto fail = [&job](const char *why) {
        qCInfo(lcSync) << "not written," << why << job.path << std::strerror(errno);
        job.failed = true;
    };
    const QFileInfo target(job.path);
    job.name = QFile::encodeName(target.fileName());
    job.tempName = job.name + QFile::encodeName(tempSuffix);
    if (m_root.isEmpty()) {
        job.folder = target.absolutePath();
        job.folderHandle =
            ::open(QFile::encodeName(job.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (job.folderHandle < 0)
            return fail("no folder for");
    } else {
        if (!BoxPath::isInside(m_root, job.path))
            return fail("outside the box:");
        if (!openRoot() || !rootStillTheBox()) {
            job.boxGone = true;
            return fail("the box is gone:");
        }
        // Down from the root one folder at a time, creating what is missing,
        // never through a link.
        const QString root = QDir::cleanPath(m_root);
        const QString relative = QDir(root).relativeFilePath(QDir::cleanPath(job.path));
        QStringList segments = relative.split(QLatin1Char('/'));
        segments.removeLast();
        int dir = ::dup(m_rootHandle);
        job.folder = root;
        for (const QString &segment : segments) {
            if (segment.isEmpty() || segment == QLatin1String(".") ||
                segment == QLatin1String("..")) {
                ::close(dir);
                return fail("folder outside the box:");
            }
            const int next = openFolder(dir, QFile::encodeName(segment));
            ::close(dir);
            if (next < 0)
                return fail("not a plain folder on the way to");
            dir = next;
            job.folder += QLatin1Char('/') + segment;
        }
        job.folderHandle = dir;
    }
    if (!m_cleanedFolders.contains(job.folder)) {
        m_cleanedFolders.insert(job.folder);
        removeStaleTemporaries(job.folder);
    }
    if (m_stageHook)
        m_stageHook(QStringLiteral("open"), job.path);
    if (!m_root.isEmpty() && !rootStillTheBox()) {
        job.boxGone = true;
        return fail("the box is gone:");
    }
    ::unlinkat(job.folderHandle, job.tempName.constData(), 0);
    // O_EXCL: never write through something that appeared at the temporary name.
    job.fileHandle = ::openat(job.folderHandle, job.tempName.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (job.fileHandle < 0) {
        if (!m_root.isEmpty() && !rootStillTheBox())
            job.boxGone = true;
        return fail("cannot create the temporary file for");
    }
}

void WriteFileThread::writeChunk(Job &job, const QByteArray &bytes)
{
    if (job.skip || job.failed || job.fileHandle < 0)
        return;
    job.addToDigests(bytes);
    if (!writeAll(job.fileHandle, bytes.constData(), bytes.size())) {
        qCInfo(lcSync) << "not written, write failed:" << job.path << std::strerror(errno);
        job.failed = true;
        // A box pulled out mid-write is known as gone at once, so that
        // nothing more is fetched for it.
        if (!m_root.isEmpty() && !rootStillTheBox())
            job.boxGone = true;
        // The space is given back at once.
        dropFile(job);
        return;
    }
    if (m_stageHook)
        m_stageHook(QStringLiteral("written"), job.path);
}

void WriteFileThread::dropFile(Job &job)
{
    if (job.fileHandle >= 0) {
        ::close(job.fileHandle);
        job.fileHandle = -1;
        ::unlinkat(job.folderHandle, job.tempName.constData(), 0);
    }
    if (job.folderHandle >= 0) {
        ::close(job.folderHandle);
        job.folderHandle = -1;
    }
}

bool WriteFileThread::finishFile(Job &job)
{
    if (job.skip)
        return true;
    if (!job.complete || job.dropped || job.failed || job.fileHandle < 0) {
        dropFile(job);
        return false;
    }
    if (!job.bodyMatches()) {
        qCInfo(lcSync) << "not written, digest differs:" << job.path;
        dropFile(job);
        return false;
    }
    const bool flushed = ::fsync(job.fileHandle) == 0;
    const bool closed = ::close(job.fileHandle) == 0;
    if (!flushed || !closed) {
        job.fileHandle = -1;
        qCInfo(lcSync) << "not written, flush failed:" << job.path << std::strerror(errno);
        ::unlinkat(job.folderHandle, job.tempName.constData(), 0);
        if (!m_root.isEmpty() && !rootStillTheBox())
            job.boxGone = true;
        dropFile(job);
        return false;
    }
    job.fileHandle = -1;
    if (m_stageHook)
        m_stageHook(QStringLiteral("rename"), job.path);
    if (job.dropped) {
        ::unlinkat(job.folderHandle, job.tempName.constData(), 0);
        dropFile(job);
        return false;
    }
    if (!m_root.isEmpty() && !rootStillTheBox()) {
        job.boxGone = true;
        ::unlinkat(job.folderHandle, job.tempName.constData(), 0);
        dropFile(job);
        qCInfo(lcSync) << "not written, the box is gone:" << job.path;
        return false;
    }
    if (::renameat(job.folderHandle, job.tempName.constData(), job.folderHandle,
                   job.name.constData()) != 0) {
        qCInfo(lcSync) << "not written, cannot replace" << job.path << std::strerror(errno);
        ::unlinkat(job.folderHandle, job.tempName.constData(), 0);
        dropFile(job);
        return false;
    }
    // Makes the rename itself durable.
    ::fsync(job.folderHandle);
    dropFile(job);
    return true;
}

void WriteFileThread::removeStaleTemporaries(const QString &folder)
{
    Q_UNUSED(folder)
    // Listed through a handle on the folder itself, never through its name.
    Job *current = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_jobs.empty())
            current = m_jobs.front().get();
    }
    if (!current || current->folderHandle < 0)
        return;
    const int fd = ::dup(current->folderHandle);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const QByteArray suffix = QFile::encodeName(tempSuffix).toLower();
    QList<QByteArray> leftovers;
    while (struct dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.size() > suffix.size() && name.toLower().endsWith(suffix))
            leftovers << name;
    }
    ::closedir(dir);
    for (const QByteArray &name : leftovers) {
        if (::unlinkat(current->folderHandle, name.constData(), 0) == 0)
            qCInfo(lcSync) << "removed leftover"
                           << folder + QLatin1Char('/') + QFile::decodeName(name);
    }
}

#else // no handles on folders: the same checks, by path

bool WriteFileThread::openRoot()
{
    if (m_rootHandle >= 0)
        return true;
    if (!m_identity.isValid() || !BoxIdentity::of(m_root).sameBoxAs(m_identity)) {
        markBoxGone("another volume, or none, at the box's folder");
        return false;
    }
    m_rootHandle = 0;
    return true;
}

void WriteFileThread::closeRoot()
{
    m_rootHandle = -1;
}

bool WriteFileThread::rootStillTheBox()
{
    if (m_boxGone.load() || m_rootHandle < 0)
        return false;
    const QStorageInfo volume(m_root);
    if (!isBoxVolume(volume) || volume.rootPath() != m_identity.mountRoot()) {
        markBoxGone("the box's folder no longer holds the box",
                    volume.isValid() && volume.isReadOnly());
        return false;
    }
    return true;
}

void WriteFileThread::openFile(Job &job)
{
    job.opened = true;
    if (job.path.isEmpty()) {
        job.skip = true;
        return;
    }
    job.folder = QFileInfo(job.path).absolutePath();
    if (!m_root.isEmpty()) {
        if (!BoxPath::isInside(m_root, job.path)) {
            job.failed = true;
            return;
        }
        if (!openRoot() || !rootStillTheBox()) {
            job.boxGone = job.failed = true;
            return;
        }
        const QString root = QDir::cleanPath(m_root);
        const QString relative = QDir(root).relativeFilePath(QDir::cleanPath(job.folder));
        QString current = root;
        if (relative != QLatin1String(".")) {
            for (const QString &segment : relative.split(QLatin1Char('/'))) {
                if (segment.isEmpty() || segment == QLatin1String("..")) {
                    job.failed = true;
                    return;
                }
                current += QLatin1Char('/') + segment;
                const QFileInfo info(current);
                if (info.isSymLink() || (info.exists() && !info.isDir()) ||
                    (!info.exists() && !QDir().mkdir(current))) {
                    job.failed = true;
                    return;
                }
            }
        }
    } else if (!QFileInfo(job.folder).isDir()) {
        job.failed = true;
        return;
    }
    if (!m_cleanedFolders.contains(job.folder)) {
        m_cleanedFolders.insert(job.folder);
        removeStaleTemporaries(job.folder);
    }
    if (m_stageHook)
        m_stageHook(QStringLiteral("open"), job.path);
    if (!m_root.isEmpty() && !rootStillTheBox()) {
        job.boxGone = job.failed = true;
        return;
    }
    const QString temp = job.path + tempSuffix;
    QFile::remove(temp);
    job.file.setFileName(temp);
    if (!job.file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        job.failed = true;
}

void WriteFileThread::writeChunk(Job &job, const QByteArray &bytes)
{
    if (job.skip || job.failed || !job.file.isOpen())
        return;
    job.addToDigests(bytes);
    if (job.file.write(bytes) != bytes.size()) {
        job.failed = true;
        if (!m_root.isEmpty() && !rootStillTheBox())
            job.boxGone = true;
        dropFile(job);
    }
}

void WriteFileThread::dropFile(Job &job)
{
    if (job.file.isOpen()) {
        job.file.close();
        job.file.remove();
    }
}

bool WriteFileThread::finishFile(Job &job)
{
    if (job.skip)
        return true;
    if (!job.complete || job.dropped || job.failed || !job.file.isOpen()) {
        dropFile(job);
        return false;
    }
    if (!job.bodyMatches()) {
        dropFile(job);
        return false;
    }
    const bool flushed = syncToDevice(job.file);
    job.file.close();
    if (!flushed || job.file.error() != QFileDevice::NoError) {
        job.file.remove();
        return false;
    }
    if (m_stageHook)
        m_stageHook(QStringLiteral("rename"), job.path);
    if (job.dropped) {
        job.file.remove();
        return false;
    }
    if (!m_root.isEmpty() && !rootStillTheBox()) {
        job.boxGone = true;
        job.file.remove();
        return false;
    }
    if (!renameOver(job.file.fileName(), job.path)) {
        job.file.remove();
        return false;
    }
    return true;
}

void WriteFileThread::removeStaleTemporaries(const QString &folder)
{
    QDir dir(folder);
    const QStringList leftovers =
        dir.entryList({QLatin1Char('*') + tempSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : leftovers)
        dir.remove(name);
}

#endif
