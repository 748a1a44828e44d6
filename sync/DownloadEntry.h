#pragma once

#include <QString>

// One file of the download queue. The flags only move forward:
// new -> started + inProgress -> finished.
struct DownloadEntry
{
    DownloadEntry() = default;
    DownloadEntry(QString url, QString targetPath);

    bool started = false;
    bool inProgress = false;
    bool finished = false;
    QString url;
    QString targetPath;
};
