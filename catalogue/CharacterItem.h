#pragma once

#include <QMetaType>
#include <QString>

// One row of the character grid, copied by value.
struct CharacterItem
{
    CharacterItem() = default;
    CharacterItem(int id, int characterId, int characterUniqueId, bool joker, int order,
                  QString title, QString description, QString characterImage,
                  QString gridImage, bool filtered = false);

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
