#pragma once

#include "box/BoxRemoval.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Lays out, in a temporary folder, a character's files as the box check
// found them plus one file that a fault makes not its own (a link, a linked
// folder, "../", a folder, a long file changed outside its window or of
// another size, a Greek name another list names in another case, a file
// outside its folder): the removal must keep that one and take the others.
class RemovalFaults
{
public:
    // Faults: "link", "linked folder", "dot-dot", "folder", "longer",
    // "changed", "greek", "outside folder". False when the folder cannot
    // be laid out.
    bool lay(const QString &fault, const QString &dir);

    QString root; // the box
    QString own; // the character's folder: its files S001 and S002 go
    QString kept; // what must stay
    QByteArray keptBytes; // and its bytes
    QList<BoxRemoval::File> files; // the character's list, as checked
    QList<BoxRemoval::File> other; // another character's list
    bool customKnown = true;
};
