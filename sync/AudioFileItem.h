#pragma once

#include <QString>

// One file of a synchronisation plan: where it goes on the box and the
// digests the service announced for it.
struct AudioFileItem
{
    AudioFileItem() = default;
    AudioFileItem(QString filePath, int fileSize, int id, QString audioUrl, QString audioMd5,
                  QString audioFastMd5);

    QString filePath;
    int fileSize = 0;
    int id = 0;
    QString audioUrl;
    QString audioMd5;
    QString audioFastMd5;
    bool needsDownload = false;
};
