/*
 * Defines the constructor of a synchronisation plan's file record, moving each string argument
 * into its field.
 */
#include "sync/AudioFileItem.h"

#include <utility>

// Leaves needsDownload, sizeOnBox and characterId at their defaults (false, 0, -1).
AudioFileItem::AudioFileItem(QString filePath, qint64 fileSize, int id, QString audioUrl,
                             QString audioMd5, QString audioFastMd5)
    : filePath(std::move(filePath)), fileSize(fileSize), id(id), audioUrl(std::move(audioUrl)),
      audioMd5(std::move(audioMd5)), audioFastMd5(std::move(audioFastMd5))
{ }
