#pragma once

#include "CharacterItem.h"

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
    };

    explicit Character(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addItem(const CharacterItem &item);
    void clearItems();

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
};
