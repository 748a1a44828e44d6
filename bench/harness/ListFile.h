#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The driver's file lists: one file a line, fields separated by tabs.
namespace ListFile {

// The rows of the list at path, each of exactly `fields` fields; ends the
// program (the name given) with a message when it cannot.
QVector<QStringList> read(const QString &path, int fields, const char *program);

} // namespace ListFile
