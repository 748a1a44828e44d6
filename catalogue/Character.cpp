/*
 * A flat list model of CharacterItems, with the box states kept apart in a hash by characterId so
 * that setItems and clearItems leave them alone. Rows are appended one at a time or replaced with
 * a reset. The filter slots flip the filtered flag in place and announce each changed row, except
 * unfilterAllElements(), which leaves the announcing to emitDataChanged().
 */
#include "catalogue/Character.h"

Character::Character(QObject *parent) : QAbstractListModel(parent) { }

int Character::rowCount(const QModelIndex &parent) const
{
    // Only the invisible root has rows; no row has children.
    return parent.isValid() ? 0 : m_items.size();
}

QVariant Character::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return {};

    const CharacterItem &item = m_items.at(index.row());
    switch (role) {
    case IdRole:
        return item.id;
    case CharacterIdRole:
        return item.characterId;
    case CharacterUniqueIdRole:
        return item.characterUniqueId;
    case JokerRole:
        return item.joker;
    case OrderRole:
        return item.order;
    case TitleRole:
        return item.title;
    case DescriptionRole:
        return item.description;
    case CharacterImageRole:
        return item.characterImage;
    case GridImageRole:
        return item.gridImage;
    case FilteredRole:
        return item.filtered;
    case BoxStateRole:
        // A character with no entry in the hash reads as an empty string.
        return m_boxStates.value(item.characterId);
    default:
        return {};
    }
}

QHash<int, QByteArray> Character::roleNames() const
{
    return {
        {IdRole, QByteArrayLiteral("id")},
        {CharacterIdRole, QByteArrayLiteral("characterId")},
        {CharacterUniqueIdRole, QByteArrayLiteral("characterUniqueId")},
        {JokerRole, QByteArrayLiteral("joker")},
        {OrderRole, QByteArrayLiteral("order")},
        {TitleRole, QByteArrayLiteral("title")},
        {DescriptionRole, QByteArrayLiteral("description")},
        {CharacterImageRole, QByteArrayLiteral("characterImage")},
        {GridImageRole, QByteArrayLiteral("gridImage")},
        {FilteredRole, QByteArrayLiteral("filtered")},
        {BoxStateRole, QByteArrayLiteral("boxState")},
    };
}

void Character::addItem(const CharacterItem &item)
{
    const int row = m_items.size();
    beginInsertRows(QModelIndex(), row, row);
    m_items.append(item);
    endInsertRows();
}

void Character::clearItems()
{
    beginResetModel();
    m_items.clear();
    endResetModel();
}

void Character::setBoxStates(const QHash<int, QString> &byCharacterId)
{
    // Old and new states are compared row by row, so only rows whose state changed are announced.
    // A character dropped from the hash counts as changed only if it had a non-empty state.
    const QHash<int, QString> before = m_boxStates;
    m_boxStates = byCharacterId;
    for (int i = 0; i < m_items.size(); ++i) {
        const int id = m_items.at(i).characterId;
        if (before.value(id) == m_boxStates.value(id))
            continue;
        const QModelIndex changed = index(i, 0);
        emit dataChanged(changed, changed, {BoxStateRole});
    }
}

void Character::setItems(const QList<CharacterItem> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

void Character::emitDataChanged()
{
    // An empty model has no rows to announce.
    if (m_items.isEmpty())
        return;
    // An empty role list tells views that any role of any row may have changed.
    emit dataChanged(index(0, 0), index(m_items.size() - 1, 0), {});
}

CharacterItem Character::itemAt(int i)
{
    // A row outside the model gives an empty item rather than a crash.
    if (i < 0 || i >= m_items.size())
        return {};
    return m_items.at(i);
}

void Character::filterItem(int id)
{
    // Every row with that id toggles, not only the first.
    for (int i = 0; i < m_items.size(); ++i) {
        // Rows are matched on id here, while filteredItemsIds() reports characterId.
        if (m_items.at(i).id != id)
            continue;
        m_items[i].filtered = !m_items.at(i).filtered;
        const QModelIndex changed = index(i, 0);
        emit dataChanged(changed, changed, {});
    }
}

void Character::filterAllElements()
{
    for (int i = 0; i < m_items.size(); ++i) {
        // Each row is announced on its own, so n rows give n dataChanged signals.
        m_items[i].filtered = true;
        const QModelIndex changed = index(i, 0);
        emit dataChanged(changed, changed, {});
    }
}

void Character::unfilterAllElements()
{
    // Silent on purpose: views catch up on the next emitDataChanged().
    for (CharacterItem &item : m_items)
        item.filtered = false;
}

void Character::resetFilters()
{
    // Selects every row, exactly like filterAllElements().
    filterAllElements();
}

// Returns the characterId of every selected row, in row order, keeping duplicates.
QList<int> Character::filteredItemsIds()
{
    QList<int> ids;
    for (const CharacterItem &item : qAsConst(m_items))
        if (item.filtered)
            ids.append(item.characterId);
    return ids;
}
