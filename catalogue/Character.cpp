#include "Character.h"

Character::Character(QObject *parent) : QAbstractListModel(parent) {}

int Character::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_items.size();
}

QVariant Character::data(const QModelIndex &index, int role) const
{
    Q_UNUSED(index)
    Q_UNUSED(role)
    return {}; // TODO: implemented with the catalogue.
}

QHash<int, QByteArray> Character::roleNames() const
{
    return {};
}

void Character::addItem(const CharacterItem &item)
{
    Q_UNUSED(item)
}

void Character::clearItems() {}
void Character::emitDataChanged() {}
CharacterItem Character::itemAt(int i)
{
    Q_UNUSED(i)
    return {};
}
void Character::filterItem(int id)
{
    Q_UNUSED(id)
}
void Character::filterAllElements() {}
void Character::unfilterAllElements() {}
void Character::resetFilters() {}
QList<int> Character::filteredItemsIds()
{
    return {};
}
