#pragma once

#include <QString>
#include <QStringList>

class Character;

// The character model as text, so a whole grid compares in one QCOMPARE.
namespace TestModels {

// One row, every field in declaration order (IdRole to FilteredRole),
// joined by '|'.
QString rowText(const Character &model, int row);

// Every row, in order.
QStringList modelRows(const Character &model);

} // namespace TestModels
