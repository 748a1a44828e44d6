#pragma once

#include "catalogue/CharacterItem.h"

#include <QAbstractListModel>
#include <QList>

// List model behind the character grid; each row's "filtered" role is its
// selection for synchronisation.
class Character : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        CharacterIdRole,
        CharacterUniqueIdRole,
        JokerRole,
        OrderRole,
        TitleRole,
        DescriptionRole,
        CharacterImageRole,
        GridImageRole,
        FilteredRole,
        // "all", "some" or "none" of the character's files on the box; empty
        // while not known.
        BoxStateRole,
    };

    explicit Character(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addItem(const CharacterItem &item);
    void clearItems();
    // Replaces all rows at once (one reset, however many rows).
    void setItems(const QList<CharacterItem> &items);

    // Box states by characterId; rows of other characters lose theirs. The
    // states outlive a refill of the grid, so a reload does not blink.
    void setBoxStates(const QHash<int, QString> &byCharacterId);

public slots:
    void emitDataChanged();
    CharacterItem itemAt(int i);
    void filterItem(int id);
    void filterAllElements();
    void unfilterAllElements();
    void resetFilters();
    QList<int> filteredItemsIds();

private:
    QList<CharacterItem> m_items;
    QHash<int, QString> m_boxStates;
};
