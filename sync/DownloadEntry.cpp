#include "DownloadEntry.h"

#include <utility>

DownloadEntry::DownloadEntry(QString url, QString targetPath, QString audioMd5, qint64 fileSize)
    : url(std::move(url)), targetPath(std::move(targetPath)), audioMd5(std::move(audioMd5)),
      fileSize(fileSize)
{
}
