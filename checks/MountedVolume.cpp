/*
 * Keeps the valid, ready volumes that QStorageInfo lists and copies out each one's label, root
 * path and bytes available.
 */
#include "checks/MountedVolume.h"

#include <QStorageInfo>

QList<MountedVolume> MountedVolume::listMounted()
{
    QList<MountedVolume> volumes;
    const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &info : mounted) {
        if (!info.isValid() || !info.isReady())
            continue;
        volumes.append({info.name(), info.rootPath(), info.bytesAvailable()});
    }
    return volumes;
}
