#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Small file helpers shared by the suites that look at what lands on disk.
namespace TestFiles {

// The bytes of the file at path, or "<missing>" when it cannot be read.
QByteArray readAll(const QString &path);

// Writes data to path, replacing what was there and making the folders
// above it first. True only if the file was opened and every byte written
// and flushed; call sites check it with QVERIFY(TestFiles::put(...)).
bool put(const QString &path, const QByteArray &data);

// MD5 digest of data as lower-case hex, as the story service announces it.
QString md5(const QByteArray &data);

// Removes everything below dir (a box's root stays where it is mounted).
// True when nothing is left.
bool empty(const QString &dir);

// Every file below dir (hidden and system ones too, in all subfolders),
// relative to dir, sorted.
QStringList filesBelow(const QString &dir);

// Checks that dir holds exactly the expected files (path relative to dir,
// then bytes); a difference fails the test that calls it.
void expectExactly(const QString &dir, const QMap<QString, QByteArray> &expected);

} // namespace TestFiles
