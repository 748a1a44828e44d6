#pragma once

#include <QString>
#include <QtGlobal>

// One file of a synchronisation plan: where it goes on the box and the
// digests the service announced for it.
struct AudioFileItem
{
    AudioFileItem() = default;
    AudioFileItem(QString filePath, qint64 fileSize, int id, QString audioUrl, QString audioMd5,
                  QString audioFastMd5);

    QString filePath;
    qint64 fileSize = 0;
    int id = 0;
    QString audioUrl;
    QString audioMd5;
    QString audioFastMd5;
    // Set by verification when the file on the box is missing or different.
    bool needsDownload = false;
    // Size of the file found on the box by verification (0 when missing);
    // the room check counts it as space that the new file takes over.
    qint64 sizeOnBox = 0;
    // The character the audio list ties the file to; -1: none.
    int characterId = -1;
};
