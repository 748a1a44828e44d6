/*
 * Moves each string argument into its field; the flags and characterId keep their defaults.
 */
#include "sync/DownloadEntry.h"

#include <utility>

DownloadEntry::DownloadEntry(QString url, QString targetPath, QString audioMd5, qint64 fileSize,
                             QString audioFastMd5)
    : url(std::move(url)), targetPath(std::move(targetPath)), audioMd5(std::move(audioMd5)),
      fileSize(fileSize), audioFastMd5(std::move(audioFastMd5))
{ }
