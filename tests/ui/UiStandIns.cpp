/*
 * Records the calls the window makes and serves a character list that the grid can bind to.
 * CallLog keeps two parallel lists, each call with the probe's answer at that moment. The model
 * replaces its rows all at once through a reset, and filterItem() and filterAllElements() change
 * the filtered flags while reporting only that role as changed.
 */
#include "tests/ui/UiStandIns.h"

void CallLog::record(const QString &call)
{
    m_calls.append(call);
    // An empty entry is added when no probe is set, so probes() always has as many entries as
    // calls().
    m_probes.append(probe ? probe() : QString());
}

void CallLog::clear()
{
    m_calls.clear();
    m_probes.clear();
}

void StandInCharacterModel::setRows(const QVector<Row> &rows)
{
    // A full reset makes views rebuild every delegate from the new rows.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int StandInCharacterModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant StandInCharacterModel::data(const QModelIndex &index, int role) const
{
    // A row past the end gives an empty variant rather than an out-of-range read.
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.id;
    case CharacterImageRole:
        return row.characterImage;
    case FilteredRole:
        return row.filtered;
    case BoxStateRole:
        return row.boxState;
    case TitleRole:
        return row.title;
    case CharacterIdRole:
        // Row id 4 gives characterId 1004.
        return 1000 + row.id;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> StandInCharacterModel::roleNames() const
{
    return {{IdRole, "id"},
            {CharacterImageRole, "characterImage"},
            {FilteredRole, "filtered"},
            {BoxStateRole, "boxState"},
            {TitleRole, "title"},
            {CharacterIdRole, "characterId"}};
}

void StandInCharacterModel::filterItem(int id)
{
    m_log->record(QStringLiteral("characterModel.filterItem(%1)").arg(id));
    // Each row with that id is toggled and signalled; an unknown id is only recorded.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id) {
            m_rows[i].filtered = !m_rows[i].filtered;
            const QModelIndex changed = index(i);
            emit dataChanged(changed, changed, {FilteredRole});
        }
    }
}

void StandInCharacterModel::filterAllElements()
{
    m_log->record(QStringLiteral("characterModel.filterAllElements()"));
    for (Row &row : m_rows)
        row.filtered = true;
    // An empty list emits nothing, since index(-1) would be invalid.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(m_rows.size() - 1), {FilteredRole});
}
