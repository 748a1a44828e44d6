/*
 * Builds an identity for the volume that holds a folder, from what QStorageInfo reports, from
 * stat's st_dev of the folder and, on Linux only, from the name of the /dev/disk/by-uuid link that
 * resolves to the same device node. sameBoxAs matches only when both identities are valid and
 * every part is equal. toString turns the same parts into one line of text.
 */
#include "box/BoxIdentity.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

#ifdef Q_OS_LINUX
// The udev link name under /dev/disk/by-uuid that points at device, as the
// system writes it: the volume's serial ("1A2B-3C4D" on FAT).
QString serialOf(const QString &device)
{
    // Both the device and each link are compared by their resolved target, so a device named
    // through a symlink still matches; a device that cannot be resolved gets an empty serial.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return QString();
    QDirIterator it(QStringLiteral("/dev/disk/by-uuid"), QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo link = it.fileInfo();
        // The first link that resolves to the device wins, and its own name is taken as the
        // serial.
        if (link.isSymLink() && link.canonicalFilePath() == target)
            return link.fileName();
    }
    return QString();
}
#endif

} // namespace

quint64 BoxIdentity::fileSystemIdOf(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    // A failed stat gives 0, the same value non-Unix systems always get.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return quint64(st.st_dev);
#else
    Q_UNUSED(path)
    return 0;
#endif
}

BoxIdentity BoxIdentity::of(const QString &root)
{
    BoxIdentity id;
    const QStorageInfo volume(root);
    // The returned identity stays invalid, so it matches no other identity, not even another
    // invalid one.
    if (!volume.isValid() || !volume.isReady())
        return id;
    id.m_mountRoot = volume.rootPath();
    id.m_device = QString::fromLocal8Bit(volume.device());
    id.m_label = volume.name();
    id.m_fileSystemId = fileSystemIdOf(root);
#ifdef Q_OS_LINUX
    id.m_serial = serialOf(id.m_device);
#endif
    id.m_valid = true;
    return id;
}

bool BoxIdentity::sameBoxAs(const BoxIdentity &other) const
{
    // Empty serials compare equal, so volumes without a by-uuid link are told apart only by the
    // other parts.
    return m_valid && other.m_valid && m_device == other.m_device && m_label == other.m_label &&
        m_serial == other.m_serial && m_mountRoot == other.m_mountRoot &&
        m_fileSystemId == other.m_fileSystemId;
}

QString BoxIdentity::toString() const
{
    if (!m_valid)
        return QStringLiteral("(no volume)");
    return QStringLiteral("%1 at %2, label \"%3\", serial \"%4\", fs %5")
        .arg(m_device, m_mountRoot, m_label, m_serial)
        .arg(m_fileSystemId);
}
