#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// One mounted volume as the box search sees it: its label, where it is
// mounted and how many bytes the current user may still write to it.
struct MountedVolume
{
    QString label;
    QString rootPath;
    qint64 bytesAvailable = 0;

    // The volumes the system reports as mounted, valid and ready, in the
    // order in which it lists them.
    static QList<MountedVolume> listMounted();
};
