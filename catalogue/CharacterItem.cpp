/*
 * Builds CharacterItems by value. fromRecord() reads one from a catalogue JSON record and passes
 * both image locations through imageLocation().
 */
#include "catalogue/CharacterItem.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>
#include <utility>

CharacterItem::CharacterItem(int id, int characterId, int characterUniqueId, bool joker, int order,
                             QString title, QString description, QString characterImage,
                             QString gridImage, bool filtered)
    : id(id), characterId(characterId), characterUniqueId(characterUniqueId), joker(joker),
      order(order), title(std::move(title)), description(std::move(description)),
      characterImage(std::move(characterImage)), gridImage(std::move(gridImage)), filtered(filtered)
{ }

CharacterItem CharacterItem::fromRecord(const QJsonObject &record)
{
    // Every item read from a record starts unselected, whatever the record holds.
    return CharacterItem(record.value(QLatin1String("id")).toInt(),
                         record.value(QLatin1String("characterId")).toInt(),
                         record.value(QLatin1String("characterUniqueId")).toInt(),
                         record.value(QLatin1String("joker")).toBool(),
                         record.value(QLatin1String("order")).toInt(),
                         record.value(QLatin1String("title")).toString(),
                         record.value(QLatin1String("description")).toString(),
                         imageLocation(record.value(QLatin1String("characterImage")).toString()),
                         imageLocation(record.value(QLatin1String("gridImage")).toString()), false);
}

QString CharacterItem::imageLocation(const QString &location)
{
    const QUrl url(location, QUrl::TolerantMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        return location;
    return QString();
}
