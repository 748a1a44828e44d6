// The writer's POSIX back end: every file is reached through a handle on
// the box's root folder and on its own folder (openat, renameat), flushed
// with fsync (a group of files with one syncfs of the box), and the folder
// flushed after the renames.

#include "box/BoxPath.h"
#include "sync/SyncLogging.h"
#include "sync/WriteFileThread.h"
#include "sync/WriteFileThread_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#endif

namespace {

#ifdef Q_OS_LINUX
// A FUSE driver gets no flush of its own from a flush of the whole file
// system: its files are flushed one by one.
constexpr decltype(statfs::f_type) fuseMagic = 0x65735546;
#endif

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

} // namespace

bool WriteFileThread::openRoot()
{
    if (m_rootHandle >= 0)
        return true;
    if (!checkBox())
        return false;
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
#ifdef Q_OS_LINUX
    struct statfs volume;
    m_flushWholeBox = ::fstatfs(fd, &volume) == 0 && volume.f_type != fuseMagic;
#endif
    return true;
}

void WriteFileThread::closeRoot()
{
    if (m_rootHandle >= 0) {
        ::close(m_rootHandle);
        m_rootHandle = -1;
    }
    if (m_mountsHandle >= 0) {
        ::close(m_mountsHandle);
        m_mountsHandle = -1;
    }
}

bool WriteFileThread::mountsMayHaveChanged()
{
#ifdef Q_OS_LINUX
    // The mount table signals each change to a poll of its open file, once.
    if (m_mountsHandle < 0) {
        m_mountsHandle = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        return true;
    }
    struct pollfd table = {m_mountsHandle, POLLPRI, 0};
    const int ready = ::poll(&table, 1, 0);
    return ready != 0 && (ready < 0 || (table.revents & (POLLERR | POLLPRI | POLLNVAL)) != 0);
#else
    return true;
#endif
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
    // Ready and writable, asked of the held folder; which device it is
    // only when the mounts have changed, as reading their table costs more
    // than writing a small file.
    struct statvfs heldVolume;
    if (::fstatvfs(m_rootHandle, &heldVolume) != 0) {
        markBoxGone("volume not ready");
        return false;
    }
    if (heldVolume.f_flag & ST_RDONLY) {
        markBoxGone("read-only", true);
        return false;
    }
    if (!mountsMayHaveChanged())
        return true;
    const QStorageInfo volume(m_root);
    if (!isBoxVolume(volume)) {
        markBoxGone(volume.isReadOnly() ? "read-only" : "volume not ready", volume.isReadOnly());
        return false;
    }
    return true;
}

bool WriteFileThread::makeFolder(Job &job)
{
    auto fail = [&job](const char *why) {
        qCInfo(lcSync) << "not written," << why << job.path << std::strerror(errno);
        job.failed = true;
        return false;
    };
    const QFileInfo target(job.path);
    job.name = QFile::encodeName(target.fileName());
    job.tempName = QFile::encodeName(BoxPath::temporaryName(target.fileName(), tempSuffix));
    if (m_root.isEmpty()) {
        job.folder = target.absolutePath();
        job.folderHandle =
            ::open(QFile::encodeName(job.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (job.folderHandle < 0)
            return fail("no folder for");
    } else {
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
    return true;
}

void WriteFileThread::createTemporary(Job &job)
{
    ::unlinkat(job.folderHandle, job.tempName.constData(), 0);
    // O_EXCL: never write through something that appeared at the temporary name.
    job.fileHandle = ::openat(job.folderHandle, job.tempName.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    job.temporary = job.fileHandle >= 0;
    if (job.fileHandle < 0) {
        if (!m_root.isEmpty() && !rootStillTheBox())
            job.boxGone = true;
        const int error = errno;
        qCInfo(lcSync) << "not written, cannot create the temporary file for" << job.path
                       << std::strerror(error);
        job.failed = true;
        job.noSpace = error == ENOSPC || error == EDQUOT;
    }
}

void WriteFileThread::writeChunk(Job &job, const QByteArray &bytes)
{
    if (job.skip || job.failed || job.fileHandle < 0)
        return;
    const off_t at = ::lseek(job.fileHandle, 0, SEEK_CUR);
    bool written = writeAll(job.fileHandle, bytes.constData(), bytes.size());
    if (!written && at >= 0 && !m_group.empty()) {
        // The box may be full: the files waiting for their flush hold the
        // space of the versions they replace, which they give back once put
        // in place. (A full FAT box through FUSE may say EPERM, not ENOSPC.)
        qCInfo(lcSync) << "write failed:" << std::strerror(errno)
                       << "; the files waiting are put in place first, then it is tried again";
        commitGroup();
        written = ::lseek(job.fileHandle, at, SEEK_SET) == at &&
            writeAll(job.fileHandle, bytes.constData(), bytes.size());
    }
    if (!written) {
        const int error = errno;
        qCInfo(lcSync) << "not written, write failed:" << job.path << std::strerror(error);
        job.failed = true;
        job.noSpace = error == ENOSPC || error == EDQUOT;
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

void WriteFileThread::truncateTemporary(Job &job)
{
    if (job.skip || job.failed || job.fileHandle < 0)
        return;
    if (::ftruncate(job.fileHandle, 0) != 0 || ::lseek(job.fileHandle, 0, SEEK_SET) != 0) {
        qCInfo(lcSync) << "not written, cannot start over:" << job.path << std::strerror(errno);
        job.failed = true;
        dropFile(job);
    }
}

void WriteFileThread::dropFile(Job &job)
{
    if (job.fileHandle >= 0) {
        ::close(job.fileHandle);
        job.fileHandle = -1;
    }
    if (job.temporary) {
        ::unlinkat(job.folderHandle, job.tempName.constData(), 0);
        job.temporary = false;
    }
    if (job.folderHandle >= 0) {
        ::close(job.folderHandle);
        job.folderHandle = -1;
    }
}

bool WriteFileThread::hasTemporary(const Job &job) const
{
    return job.fileHandle >= 0;
}

bool WriteFileThread::parkTemporary(Job &job)
{
    // Flushed with the whole box: nothing needs its handle any more.
    if (!m_flushWholeBox)
        return true;
    const bool closed = ::close(job.fileHandle) == 0;
    job.fileHandle = -1;
    if (!closed) {
        qCInfo(lcSync) << "not written, write failed:" << job.path << std::strerror(errno);
        dropFile(job);
    }
    return closed;
}

bool WriteFileThread::flushData(const std::vector<Job *> &ready)
{
    // One flush of the whole box is one commit of its journal and one flush
    // of the device, where a flush of each file would pay both for every
    // file.
    bool wholeBox = false;
    bool wholeBoxFlushed = false;
#ifdef Q_OS_LINUX
    if (m_flushWholeBox && m_rootHandle >= 0) {
        wholeBox = true;
        wholeBoxFlushed = ::syncfs(m_rootHandle) == 0;
        if (!wholeBoxFlushed)
            qCInfo(lcSync) << "flush of the box failed:" << std::strerror(errno);
    }
#endif
    for (Job *job : ready) {
        bool flushed = wholeBoxFlushed;
        int error = errno;
        if (!wholeBox) {
            flushed = ::fsync(job->fileHandle) == 0;
            error = errno;
            flushed = ::close(job->fileHandle) == 0 && flushed;
            job->fileHandle = -1;
        }
        if (!flushed) {
            qCInfo(lcSync) << "not written, flush failed:" << job->path << std::strerror(error);
            dropFile(*job);
            if (!m_root.isEmpty() && !rootStillTheBox())
                job->boxGone = true;
            job->ready = false;
            continue;
        }
        if (m_stageHook)
            m_stageHook(QStringLiteral("flushed"), job->path);
    }
    return wholeBoxFlushed;
}

bool WriteFileThread::renameIntoPlace(Job &job)
{
    if (m_stageHook)
        m_stageHook(QStringLiteral("rename"), job.path);
    if (job.dropped) {
        dropFile(job);
        return false;
    }
    if (!m_root.isEmpty() && !rootStillTheBox()) {
        job.boxGone = true;
        dropFile(job);
        qCInfo(lcSync) << "not written, the box is gone:" << job.path;
        return false;
    }
    if (::renameat(job.folderHandle, job.tempName.constData(), job.folderHandle,
                   job.name.constData()) != 0) {
        qCInfo(lcSync) << "not written, cannot replace" << job.path << std::strerror(errno);
        dropFile(job);
        return false;
    }
    job.temporary = false;
    if (m_stageHook)
        m_stageHook(QStringLiteral("renamed"), job.path);
    return true;
}

void WriteFileThread::flushFolders(const std::vector<Job *> &renamed)
{
    // Makes the renames themselves durable: each folder once.
    QSet<QString> flushed;
    for (const Job *job : renamed) {
        if (flushed.contains(job->folder))
            continue;
        flushed.insert(job->folder);
        if (::fsync(job->folderHandle) != 0)
            qCInfo(lcSync) << "flush of the folder failed:" << job->folder << std::strerror(errno);
        if (m_stageHook)
            m_stageHook(QStringLiteral("folder flushed"), job->folder);
    }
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
