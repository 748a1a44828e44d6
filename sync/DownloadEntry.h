#pragma once

#include <QString>

// One file of the download queue. The flags only move forward:
// new -> started + inProgress -> finished.
struct DownloadEntry
{
    DownloadEntry() = default;
    DownloadEntry(QString url, QString targetPath, QString audioMd5 = QString(),
                  qint64 fileSize = -1, QString audioFastMd5 = QString());

    bool started = false;
    bool inProgress = false;
    bool finished = false;
    QString url;
    QString targetPath;
    // MD5 of the whole file (hex) that the body must have to be written;
    // empty when the service announced none.
    QString audioMd5;
    // Size the service announced; a longer body is refused. Not positive:
    // unknown (only the file system's limit applies).
    qint64 fileSize = -1;
    // MD5 of the fast-digest window (hex); checked instead when the whole
    // file's digest was not announced.
    QString audioFastMd5;
    // The character the file belongs to; -1: none known.
    int characterId = -1;
    // Set with finished when the file did not reach the box.
    bool failed = false;
};
