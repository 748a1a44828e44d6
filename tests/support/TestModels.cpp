/*
 * Turns rows of the Character model into '|'-joined text by reading each role from IdRole through
 * FilteredRole, so tests compare whole rows as strings.
 */
#include "tests/support/TestModels.h"

#include "catalogue/Character.h"

namespace TestModels {

QString rowText(const Character &model, int row)
{
    QStringList fields;
    for (int role = Character::IdRole; role <= Character::FilteredRole; ++role)
        fields << model.data(model.index(row, 0), role).toString();
    return fields.join(QLatin1Char('|'));
}

QStringList modelRows(const Character &model)
{
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i)
        rows << rowText(model, i);
    return rows;
}

} // namespace TestModels
