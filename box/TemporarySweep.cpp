/*
 * Walks a folder tree depth first and removes each regular file whose name ends with the temporary
 * suffix, ignoring case. On Unix each folder is listed and opened through its parent's descriptor,
 * without following links; elsewhere QDir lists it and links are skipped. One Scan counts entries
 * across the whole walk and stops it past maxEntries. A level's subfolders are entered only after
 * the level is fully listed, down to maxDepth below the start.
 */
#include "box/TemporarySweep.h"

#include "box/BoxLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool isTemporaryName(const QString &name)
{
    // The name must be longer than the suffix, so a file named just the suffix stays:
    // "a.mp3.fablemoor-part" goes, ".fablemoor-part" does not.
    return name.size() > TemporarySweep::suffix().size() &&
        name.endsWith(TemporarySweep::suffix(), Qt::CaseInsensitive);
}

struct Scan
{
    int entries = 0;
    int removed = 0;
};

#ifdef Q_OS_UNIX
// Through handles, one folder at a time: a folder swapped for a link while
// it is scanned is not followed.
void sweep(int dirFd, const QString &path, int depth, Scan &scan)
{
    // closedir closes the descriptor that fdopendir took, so the listing gets a duplicate. dirFd
    // stays open for fstatat, unlinkat and openat.
    const int listFd = ::dup(dirFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    QList<QByteArray> folders;
    while (struct dirent *entry = ::readdir(dir)) {
        // Dot entries count too, and the entry that passes the cap ends the listing without being
        // looked at.
        if (++scan.entries > TemporarySweep::maxEntries)
            break;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st;
        // A link is seen as itself, neither folder nor regular file, so it is neither entered nor
        // removed.
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            folders << name;
        } else if (S_ISREG(st.st_mode) && isTemporaryName(QFile::decodeName(name))) {
            if (::unlinkat(dirFd, name.constData(), 0) == 0) {
                ++scan.removed;
                qCInfo(lcBox) << "removed leftover"
                              << path + QLatin1Char('/') + QFile::decodeName(name);
            }
        }
    }
    ::closedir(dir);
    // The start folder is depth 0, so folders eight levels below it are still listed, but their
    // subfolders are not.
    if (depth >= TemporarySweep::maxDepth)
        return;
    for (const QByteArray &name : qAsConst(folders)) {
        if (scan.entries > TemporarySweep::maxEntries)
            return;
        const int fd =
            ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        sweep(fd, path + QLatin1Char('/') + QFile::decodeName(name), depth + 1, scan);
        ::close(fd);
    }
}
#else
void sweep(const QString &path, int depth, Scan &scan)
{
    const QFileInfoList list = QDir(path).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    QStringList folders;
    for (const QFileInfo &info : list) {
        if (++scan.entries > TemporarySweep::maxEntries)
            break;
        // Links are skipped before isDir and isFile are asked, since those follow links.
        if (info.isSymLink())
            continue;
        if (info.isDir())
            folders << info.filePath();
        else if (info.isFile() && isTemporaryName(info.fileName()) &&
                 QFile::remove(info.filePath()))
            ++scan.removed;
    }
    if (depth >= TemporarySweep::maxDepth)
        return;
    for (const QString &folder : qAsConst(folders)) {
        if (scan.entries > TemporarySweep::maxEntries)
            return;
        sweep(folder, depth + 1, scan);
    }
}
#endif

} // namespace

int TemporarySweep::run(const QString &folder)
{
    if (folder.isEmpty())
        return 0;
    Scan scan;
#ifdef Q_OS_UNIX
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // cleanPath only shapes the paths written to the log; the walk itself goes by descriptor.
    sweep(fd, QDir::cleanPath(folder), 0, scan);
    ::close(fd);
#else
    sweep(QDir::cleanPath(folder), 0, scan);
#endif
    // The count passes the cap only when the walk was cut short.
    if (scan.entries > maxEntries)
        qCInfo(lcBox) << "leftover search stopped after" << maxEntries << "entries below" << folder;
    return scan.removed;
}
