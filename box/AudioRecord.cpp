#include "box/AudioRecord.h"

#include "box/BoxPath.h"
#include "box/FileDigest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

bool AudioRecord::isDownloadAddress(const QString &url)
{
    // Parsed as the download parses it; only https reaches the network, so
    // no local file, resource or other scheme can end up on the box.
    const QUrl parsed(url, QUrl::TolerantMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") &&
        !parsed.host().isEmpty();
}

bool AudioRecord::isDigest(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

qint64 AudioRecord::fileSizeOf(const QJsonObject &record)
{
    // Whole numbers up to 2^53 are exact in a JSON number; beyond, or not a
    // whole number, the size is unknown.
    const QJsonValue value = record.value(QLatin1String("fileSize"));
    const double number = value.toDouble(0);
    constexpr double exact = 9007199254740992.0;
    if (!value.isDouble() || !(number >= -exact && number <= exact) ||
        number != double(qint64(number)))
        return 0;
    return qint64(number);
}

AudioRecord::Verdict AudioRecord::plan(const QJsonObject &record, const QString &boxRoot,
                                       File *file)
{
    const QString filePath =
        BoxPath::filePath(boxRoot, record.value(QLatin1String("characterDir")).toString());
    if (filePath.isEmpty())
        return BadLocation;
    const QString url = record.value(QLatin1String("audioUrl")).toString();
    if (!isDownloadAddress(url))
        return BadAddress;
    const qint64 fileSize = fileSizeOf(record);
    // Refused before anything is checked or fetched: the room check never
    // counts what no file of the box can hold.
    if (fileSize > maxFileSize)
        return TooLarge;
    const QString md5 = record.value(QLatin1String("audioMd5")).toString().toLower();
    const QString fastMd5 = record.value(QLatin1String("audioFastMd5")).toString().toLower();
    // The digest that verification compares: without it a file could never
    // be recognised on the box (or would be taken as present when absent).
    if (!isDigest(fileSize >= FileDigest::fastThreshold ? fastMd5 : md5))
        return BadDigest;
    if (file)
        *file =
            File{filePath, fileSize, record.value(QLatin1String("id")).toInt(), url, md5, fastMd5};
    return Accepted;
}

QVector<AudioRecord::Entry> AudioRecord::readList(const QJsonArray &data, const QString &boxRoot)
{
    QVector<Entry> out;
    out.reserve(data.size());
    for (const QJsonValue &element : data) {
        const QJsonObject record = element.toObject();
        Entry entry;
        entry.verdict = plan(record, boxRoot, &entry.file);
        entry.characterDir = record.value(QLatin1String("characterDir")).toString();
        const QJsonValue character = record.value(QLatin1String("characterId"));
        entry.namesCharacter = !character.isUndefined();
        const double number = character.toDouble(-1);
        if (character.isDouble() && number >= -2147483648.0 && number <= 2147483647.0 &&
            number == double(int(number)))
            entry.characterId = int(number);
        out.append(entry);
    }
    return out;
}
