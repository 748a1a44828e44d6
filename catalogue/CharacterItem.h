#pragma once

#include <QMetaType>
#include <QString>

class QJsonObject;

// One row of the character grid, copied by value.
struct CharacterItem
{
    CharacterItem() = default;
    CharacterItem(int id, int characterId, int characterUniqueId, bool joker, int order,
                  QString title, QString description, QString characterImage, QString gridImage,
                  bool filtered = false);

    // A character record of the catalogue reply; members of another JSON
    // type take their defaults (0, false, empty).
    // Image locations other than https URLs read as empty (the tile then
    // shows its placeholder): no local file or resource is ever shown.
    static CharacterItem fromRecord(const QJsonObject &record);
    // The location when it is an https URL with a host; empty otherwise.
    static QString imageLocation(const QString &location);

    int id = 0;
    int characterId = 0;
    int characterUniqueId = 0;
    bool joker = false;
    int order = 0;
    QString title;
    QString description;
    QString characterImage;
    QString gridImage;
    bool filtered = false;
};
Q_DECLARE_METATYPE(CharacterItem)
