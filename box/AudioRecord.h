#pragma once

#include <QString>
#include <QVector>

class QJsonArray;
class QJsonObject;

// Turns one record of the audio list into a file on the box, or refuses it.
// A record is taken only when its location stays inside the box, its address
// is an https URL with a host, and the digest that verification compares for
// its size is 32 hexadecimal digits. Everything else in a record is hostile
// until shown otherwise.
class AudioRecord
{
public:
    enum Verdict {
        Accepted,
        BadLocation, // "characterDir" would leave the box or is not a plain path
        BadAddress, // "audioUrl" is not an https URL
        BadDigest, // the digest of its size class is not 32 hex digits
        TooLarge, // "fileSize" is more than a file of the box can hold
    };

    // What an accepted record says of its file.
    struct File
    {
        QString filePath; // on the box, ending in ".SMP"
        qint64 fileSize = 0;
        int id = 0;
        QString audioUrl;
        QString audioMd5; // lower case
        QString audioFastMd5; // lower case
    };

    // Fills file (when given) for an accepted record.
    static Verdict plan(const QJsonObject &record, const QString &boxRoot, File *file);

    // One element of an audio list as read by readList().
    struct Entry
    {
        Verdict verdict = BadLocation;
        File file; // filled when accepted
        QString characterDir; // as sent, for the log
        // Whether the record names its character at all; characterId is that
        // character when it is a whole number, -1 otherwise.
        bool namesCharacter = false;
        int characterId = -1;
    };
    // Reads the "data" of an audio list reply, one entry per element in
    // order; an element that is not an object is refused as BadLocation.
    static QVector<Entry> readList(const QJsonArray &data, const QString &boxRoot);

    // "fileSize" as a 64-bit count: a whole number, else 0 (unknown).
    static qint64 fileSizeOf(const QJsonObject &record);
    // FAT holds no file of 4 GiB or more.
    static constexpr qint64 maxFileSize = qint64(0xFFFFFFFF);
    static bool isDownloadAddress(const QString &url);
    static bool isDigest(const QString &text);
};
