#include "CharacterItem.h"

#include <utility>

CharacterItem::CharacterItem(int id, int characterId, int characterUniqueId, bool joker,
                             int order, QString title, QString description,
                             QString characterImage, QString gridImage, bool filtered)
    : id(id), characterId(characterId), characterUniqueId(characterUniqueId), joker(joker),
      order(order), title(std::move(title)), description(std::move(description)),
      characterImage(std::move(characterImage)), gridImage(std::move(gridImage)),
      filtered(filtered)
{
}
