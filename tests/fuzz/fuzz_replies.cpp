// Fuzz entry for reading service replies and the records they carry: the
// envelope, character records (grid and custom character) and audio-file
// records as the synchronisation plans them. Besides memory faults it stops
// on a planned file that would lie outside the box or be fetched from
// anything but https.

#include "box/AudioRecord.h"
#include "box/BoxPath.h"
#include "catalogue/CharacterItem.h"
#include "catalogue/ServiceReply.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what, const QString &value)
{
    std::fprintf(stderr, "broken rule: %s: %s\n", what, qPrintable(value));
    std::abort();
}

void checkImage(const QString &location)
{
    if (!location.isEmpty() &&
        !QUrl(location, QUrl::TolerantMode).scheme().startsWith(QLatin1String("https")))
        fail("image location not https", location);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const ServiceReply reply = ServiceReply::fromBody(body);

    // The syntax check in front of the JSON parser judges as the parser does
    // (for bodies that are valid UTF-8, as every body is once decoded).
    const QByteArray utf8 = QString::fromUtf8(body).toUtf8();
    if (utf8 == body && utf8.size() < 4096) {
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(utf8, &error);
        const bool container = error.error == QJsonParseError::NoError && !parsed.isNull();
        const QByteArray start =
            (utf8.startsWith("\xEF\xBB\xBF") ? utf8.mid(3) : utf8).trimmed().left(1);
        const bool ours = ServiceReply::isWellFormedJson(utf8) && (start == "{" || start == "[");
        if (container != ours && error.error != QJsonParseError::DeepNesting)
            fail(ours ? "syntax check passed what the parser refuses"
                      : "syntax check refused what the parser takes",
                 QString::fromUtf8(utf8.left(200)));
    }
    if (!reply.accepted() && !reply.data.isEmpty())
        fail("data read from a refused reply", QString::number(reply.code));

    const QString root = QStringLiteral("/box");
    for (const QJsonValue &element : reply.data) {
        const QJsonObject record = element.toObject();

        // Catalogue and custom character.
        const CharacterItem item = CharacterItem::fromRecord(record);
        checkImage(item.characterImage);
        checkImage(item.gridImage);
        checkImage(
            CharacterItem::imageLocation(record.value(QLatin1String("characterImage")).toString()));

        // Audio list.
        AudioRecord::File file;
        if (AudioRecord::plan(record, root, &file) != AudioRecord::Accepted)
            continue;
        if (!file.filePath.startsWith(root + QLatin1Char('/')) ||
            !BoxPath::isInside(root, file.filePath))
            fail("planned file outside the box", file.filePath);
        if (QUrl(file.audioUrl, QUrl::TolerantMode).scheme() != QLatin1String("https"))
            fail("download address not https", file.audioUrl);
    }
    return 0;
}
