#include "DownloadEntry.h"

#include <utility>

DownloadEntry::DownloadEntry(QString url, QString targetPath)
    : url(std::move(url)), targetPath(std::move(targetPath))
{
}
