#include "box/BoxLock.h"

#include "box/BoxIdentity.h"
#include "box/BoxLogging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// A folder that holds shared locks safely: a real folder (not a link) that
// only root or we own and where nobody can remove another's files, or one
// that only we can write to.
bool isSafeFolder(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return false;
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !othersWrite || (st.st_mode & S_ISVTX) != 0;
}

// Opens the lock file: never through a link, never anything but a plain
// file. Another user's file is opened without O_CREAT, which a sticky
// folder refuses for files of others (fs.protected_regular).
int openLockFile(const QByteArray &path)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0644);
            if (fd >= 0)
                ::fchmod(fd, 0644); // whatever the umask: every user may lock it
            else if (errno == EEXIST)
                continue; // made meanwhile by another program
        }
        if (fd < 0)
            return -1;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            errno = EINVAL;
            return -1;
        }
        return fd;
    }
    return -1;
}
#endif

} // namespace

BoxLock::~BoxLock()
{
    unlock();
}

QString BoxLock::folder()
{
    const QString given = QString::fromLocal8Bit(qgetenv("FABLEMOOR_BOX_LOCK_DIR"));
    if (!given.isEmpty()) {
        QDir().mkpath(given);
        return given;
    }
#ifdef Q_OS_UNIX
    for (const QString &shared : {QStringLiteral("/run/lock"), QStringLiteral("/tmp")}) {
        if (isSafeFolder(shared) && ::access(QFile::encodeName(shared).constData(), W_OK) == 0)
            return shared;
    }
#endif
    return QDir::tempPath();
}

QString BoxLock::pathFor(const QString &root)
{
    // The same box has the same device, serial and label for every user,
    // wherever it is mounted. A folder that is not a volume's root (a box
    // only in tests) is told apart by its path.
    const BoxIdentity box = BoxIdentity::of(root);
    QString key;
    const QString canonical = QFileInfo(root).canonicalFilePath();
    if (box.isValid()) {
        key = box.device() + QLatin1Char('\n') + box.serial() + QLatin1Char('\n') + box.label();
        if (QFileInfo(box.mountRoot()).canonicalFilePath() != canonical)
            key += QLatin1Char('\n') + canonical;
    } else {
        key = canonical.isEmpty() ? QDir::cleanPath(root) : canonical;
    }
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return folder() + QStringLiteral("/fablemoor-box-") + QString::fromLatin1(digest) +
        QStringLiteral(".lock");
}

BoxLock::Outcome BoxLock::tryLock(const QString &root)
{
    unlock();
#ifdef Q_OS_UNIX
    const QString path = pathFor(root);
    const QString dir = QFileInfo(path).absolutePath();
    if (!isSafeFolder(dir)) {
        qCWarning(lcBox) << "box lock: unsafe or missing folder" << dir;
        return Unavailable;
    }
    const int fd = openLockFile(QFile::encodeName(path));
    if (fd < 0) {
        qCWarning(lcBox) << "box lock: cannot open" << path << std::strerror(errno);
        return Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            qCInfo(lcBox) << "box lock held by another program:" << path;
            return InUse;
        }
        qCWarning(lcBox) << "box lock: cannot lock" << path << std::strerror(error);
        return Unavailable;
    }
    m_fd = fd;
    qCDebug(lcBox) << "box lock taken:" << path;
    return Taken;
#else
    Q_UNUSED(root)
    return Unavailable;
#endif
}

void BoxLock::unlock()
{
#ifdef Q_OS_UNIX
    // The file stays: removing it would let a program that opened it just
    // before lock a file nobody else can find any more.
    if (m_fd >= 0)
        ::close(m_fd);
#endif
    m_fd = -1;
}
