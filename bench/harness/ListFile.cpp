/*
 * Reads the whole file as UTF-8 and splits it into lines, then each line into tab-separated
 * fields. Any line whose field count differs ends the program.
 */
#include "ListFile.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>

QVector<QStringList> ListFile::read(const QString &path, int fields, const char *program)
{
    const auto fail = [program](const QString &message) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(message));
        std::exit(1);
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("cannot read %1").arg(path));
    QVector<QStringList> rows;
    // UTF-8 on both Qt versions (QTextStream's codec setting is gone in Qt 6).
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Empty lines, including the one after a final newline, are skipped rather than rejected.
        if (line.isEmpty())
            continue;
        // "12\tab\tx/y" gives three fields; a tab inside a path would give four and fail.
        const QStringList row = line.split(QLatin1Char('\t'));
        if (row.size() != fields)
            fail(QStringLiteral("%1: bad line: %2").arg(path, line));
        rows.append(row);
    }
    return rows;
}
