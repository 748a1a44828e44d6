/*
 * Removes the files a plan names from the box and finds the folder that belongs to a character
 * from its file paths. remove() checks that the same box is still mounted before it starts and
 * again before each file. It refuses a read-only box, and it deletes only regular files inside the
 * box that still match their announced size and digest. Afterwards it sweeps the character's
 * folder, removes the folders it emptied and flushes every folder it changed.
 */
#include "box/BoxCleaner.h"

#include "box/BoxLogging.h"
#include "box/BoxPath.h"
#include "box/TemporarySweep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Folder entries reach the device only once the folder itself is flushed.
void syncFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
    // O_DIRECTORY makes the open fail on anything but a folder; a failed open simply skips the
    // flush.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
#else
    Q_UNUSED(folder)
#endif
}

// An invalid recorded identity counts as a different box, so a plan without one never removes
// anything.
bool stillTheBox(const BoxCleaner::Plan &plan)
{
    return plan.box.isValid() && BoxIdentity::of(plan.root).sameBoxAs(plan.box);
}

} // namespace

QString BoxCleaner::commonFolder(const QString &root, const QStringList &paths)
{
    const QDir top(root);
    QStringList common;
    bool first = true;
    for (const QString &path : paths) {
        const QString relative = top.relativeFilePath(QDir::cleanPath(path));
        QStringList folders = relative.split(QLatin1Char('/'));
        // A relative path "STORIES/C01/a.SMP" leaves the folders ["STORIES", "C01"].
        folders.removeLast(); // the file's own name
        if (first) {
            common = folders;
            first = false;
            continue;
        }
        // The common prefix is cut to the matching leading names; for example ["STORIES","C01"]
        // against ["stories","C02"] keeps ["STORIES"].
        int same = 0;
        while (same < common.size() && same < folders.size() &&
               common.at(same).compare(folders.at(same), Qt::CaseInsensitive) == 0)
            ++same;
        common = common.mid(0, same);
    }
    // A path outside root starts with "..", so no folder below root holds them all.
    if (common.isEmpty() || common.first() == QLatin1String(".."))
        return QString();
    return common.join(QLatin1Char('/'));
}

QString BoxCleaner::ownFolder(const QString &root, const QStringList &paths)
{
    // How many paths lie below each folder, by its case-folded name.
    const QDir top(root);
    QHash<QString, int> below;
    QHash<QString, QString> spelt;
    for (const QString &path : paths) {
        QStringList folders = top.relativeFilePath(QDir::cleanPath(path)).split(QLatin1Char('/'));
        folders.removeLast();
        if (!folders.isEmpty() && folders.first() == QLatin1String(".."))
            continue;
        // Every ancestor is counted, so "STORIES/C01/a" adds one to both "STORIES" and
        // "STORIES/C01".
        for (int depth = 1; depth <= folders.size(); ++depth) {
            const QString folder = folders.mid(0, depth).join(QLatin1Char('/'));
            ++below[folder.toCaseFolded()];
            spelt.insert(folder.toCaseFolded(), folder);
        }
    }
    QString best;
    int bestDepth = 0;
    for (auto it = below.cbegin(); it != below.cend(); ++it) {
        const int depth = it.key().count(QLatin1Char('/')) + 1;
        // A strict majority lets at most one folder qualify at each depth, so the hash order never
        // changes the answer; with 5 paths, 3 under STORIES/C01 wins over STORIES.
        if (2 * it.value() > paths.size() && depth > bestDepth) {
            best = spelt.value(it.key());
            bestDepth = depth;
        }
    }
    return best;
}

bool BoxCleaner::isBelow(const QString &root, const QString &folder, const QString &path)
{
    if (folder.isEmpty())
        return false;
    const QString relative = QDir(root).relativeFilePath(QDir::cleanPath(path));
    // The appended "/" keeps folder "C01" from matching "C010/x".
    return relative.toCaseFolded().startsWith(folder.toCaseFolded() + QLatin1Char('/'));
}

QString BoxCleaner::nameKey(const QString &path)
{
    return QDir::cleanPath(path).toCaseFolded();
}

BoxCleaner::Result BoxCleaner::remove(const Plan &plan,
                                      const std::function<void(const QString &)> &beforeEach)
{
    Result result;
    if (!stillTheBox(plan)) {
        result.outcome = BoxGone;
        return result;
    }
    // A box that cannot be written keeps every file; say so before touching
    // anything.
    if (QStorageInfo(plan.root).isReadOnly()) {
        result.outcome = ReadOnly;
        result.failed = plan.files.size();
        return result;
    }
    // The resolved root lets the check below catch a file reached through a linked folder.
    const QString canonicalRoot = QFileInfo(plan.root).canonicalFilePath();
    QSet<QString> changed;
    for (const BoxFileCheck::File &file : plan.files) {
        if (plan.stop && *plan.stop)
            break;
        if (beforeEach)
            beforeEach(file.path);
        if (!stillTheBox(plan)) {
            result.outcome = BoxGone;
            break;
        }
        const QFileInfo info(file.path);
        // Never outside the box, never through a link, never a folder.
        if (file.path.isEmpty() || !BoxPath::isInside(plan.root, file.path) || info.isSymLink() ||
            !info.isFile() || canonicalRoot.isEmpty() ||
            !BoxPath::isInside(canonicalRoot, info.canonicalFilePath())) {
            ++result.kept;
            continue;
        }
        // Only the file the service announced, whole: one changed since is
        // kept, and so is one whose reading a stop cut short.
        if (!BoxFileCheck::isExactlyOnBox(file, plan.stop.get())) {
            ++result.kept;
            continue;
        }
        if (QFile::remove(file.path)) {
            ++result.removed;
            changed.insert(info.absolutePath());
        } else {
            qCInfo(lcBox) << "not removed:" << file.path << std::strerror(errno);
            ++result.failed;
        }
    }
    // BoxGone and ReadOnly are kept as they are; only a run that would report Removed turns into
    // SomeFailed.
    if (result.outcome == Removed && result.failed > 0)
        result.outcome = SomeFailed;
    // The writer's leftovers in the character's folder go with its stories:
    // no later run may write there again to remove them.
    if (result.outcome != BoxGone && !plan.characterFolder.isEmpty() && !(plan.stop && *plan.stop))
        TemporarySweep::run(QDir::cleanPath(plan.root + QLatin1Char('/') + plan.characterFolder));

    // Folders this emptied, up to the character's folder.
    const QString top = plan.characterFolder.isEmpty()
        ? QString()
        : QDir::cleanPath(plan.root + QLatin1Char('/') + plan.characterFolder);
    QSet<QString> toSync = changed;
    for (const QString &start : qAsConst(changed)) {
        if (top.isEmpty() || result.outcome == BoxGone)
            break;
        QString folder = QDir::cleanPath(start);
        // The climb stops at the character's folder or at the first folder that is not empty; each
        // removed folder changes its parent's entries, so the parent is flushed in its place.
        while (BoxPath::isInside(plan.root, folder) &&
               (folder == top || folder.startsWith(top + QLatin1Char('/')))) {
            if (!QDir().rmdir(folder))
                break; // not empty
            toSync.remove(folder);
            folder = QFileInfo(folder).absolutePath();
            toSync.insert(folder);
        }
    }
    // Once the box is gone, the folder names may point at another device, so nothing is flushed.
    if (result.outcome != BoxGone) {
        for (const QString &folder : qAsConst(toSync))
            syncFolder(folder);
    }
    return result;
}
