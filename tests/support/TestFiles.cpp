/*
 * Reads, writes, hashes, empties and lists files for tests, and expectExactly() combines
 * filesBelow() and readAll() to compare a folder with the expected contents.
 */
#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace TestFiles {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An unreadable file yields marker bytes rather than an empty array, so it still differs from
    // an expected empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool put(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() &&
        f.flush();
}

QString md5(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

bool empty(const QString &dir)
{
    bool emptied = true;
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.filePath();
        // Real folders are removed recursively, while a symlink to a folder is removed only as a
        // link.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(path).removeRecursively()
                                                                 : QFile::remove(path);
        // Removal goes on after a failure, and the result turns false if any entry stayed.
        emptied = removed && emptied;
    }
    return emptied;
}

QStringList filesBelow(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

void expectExactly(const QString &dir, const QMap<QString, QByteArray> &expected)
{
    // QMap keeps its keys sorted just as filesBelow() sorts its list, so only differing names can
    // fail this check.
    QCOMPARE(filesBelow(dir), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(readAll(dir + '/' + it.key()) == it.value(), qPrintable(it.key()));
}

} // namespace TestFiles
