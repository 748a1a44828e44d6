/*
 * Decides whether a location from the story service may become a file path on the box, and derives
 * temporary file names. isSafeLocation() screens characters and segments; filePath() builds root +
 * "/" + dir + ".SMP", refuses an over-long name and confirms the path with isInside().
 * temporaryName() keeps a name within both the UTF-16 and the byte limit by shortening it and
 * adding an MD5 tag.
 */
#include "box/BoxPath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace {

// Uses the text before the first dot, trimmed and upper-cased: "com1.txt" gives "COM1", a device;
// "COM10" has five characters, so it is not one.
bool isDeviceName(const QString &segment)
{
    // Windows maps these names, with any extension, to devices.
    QString base = segment.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList plain = {QStringLiteral("CON"), QStringLiteral("PRN"),
                                      QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (plain.contains(base))
        return true;
    if (base.size() == 4 &&
        (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))))
        return base.at(3) >= QLatin1Char('0') && base.at(3) <= QLatin1Char('9');
    return false;
}

// A root is absolute on this system, or a drive root such as "E:/" (what a
// box on a drive letter reports).
bool fitsInName(const QString &name)
{
    // Both limits hold: 255 UTF-16 units, and 255 bytes once the name is encoded for the file
    // system.
    return name.size() <= BoxPath::maxNameLength && QFile::encodeName(name).size() <= 255;
}

bool isAbsoluteRoot(const QString &root)
{
    if (QDir::isAbsolutePath(root))
        return true;
    // A drive root needs an ASCII letter, a colon, then '/' or '\\', as in "E:/"; "E:" alone is
    // too short.
    return root.size() >= 3 && root.at(0).isLetter() && root.at(0).unicode() < 0x80 &&
        root.at(1) == QLatin1Char(':') &&
        (root.at(2) == QLatin1Char('/') || root.at(2) == QLatin1Char('\\'));
}

} // namespace

bool BoxPath::isSafeLocation(const QString &dir)
{
    if (dir.isEmpty())
        return false;
    for (const QChar c : dir) {
        if (c.unicode() < 0x20)
            return false;
        switch (c.unicode()) {
        case '<':
        case '>':
        // Rejecting ':' and '\\' also keeps out drive letters and Windows-style absolute paths.
        case ':':
        case '"':
        case '|':
        case '?':
        case '*':
        case '\\':
            return false;
        default:
            break;
        }
    }
    const QStringList segments = dir.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        // An empty segment catches a leading, trailing or doubled '/'; "." and ".." end in a dot,
        // so they fail too.
        if (segment.isEmpty() || segment.size() > maxNameLength ||
            segment.endsWith(QLatin1Char('.')) || segment.endsWith(QLatin1Char(' ')) ||
            isDeviceName(segment))
            return false;
    }
    return true;
}

QString BoxPath::filePath(const QString &root, const QString &dir)
{
    if (!isSafeLocation(dir))
        return QString();
    const QString extension = QStringLiteral(".SMP");
    // The name as written must fit on the box; a name that cannot is refused
    // here instead of failing at every write.
    if (dir.section(QLatin1Char('/'), -1).size() + extension.size() > maxNameLength)
        return QString();
    const QString path = root + QLatin1Char('/') + dir + extension;
    return isInside(root, path) ? path : QString();
}

bool BoxPath::isInside(const QString &root, const QString &path)
{
    if (root.isEmpty() || !isAbsoluteRoot(root))
        return false;
    const QString cleanRoot = QDir::cleanPath(QDir::fromNativeSeparators(root));
    const QString cleanPath = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString prefix =
        cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    // The prefix ends in '/', so "/box2/x" does not lie inside "/box", and the longer-size test
    // keeps out the root itself.
    return cleanPath.size() > prefix.size() && cleanPath.startsWith(prefix, cs);
}

QString BoxPath::temporaryName(const QString &fileName, const QString &suffix)
{
    const QString plain = fileName + suffix;
    if (fitsInName(plain))
        return plain;
    const QString tag =
        QLatin1Char('~') +
        QString::fromLatin1(
            QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Md5).toHex().left(8)) +
        suffix;
    // With suffix ".tmp" the tag takes 13 units, so at most 242 units of the name are kept before
    // the byte check shortens it further.
    QString kept = fileName.left(maxNameLength - tag.size());
    // Cut further until it fits in bytes too, never inside a surrogate pair.
    while (!kept.isEmpty() &&
           (!fitsInName(kept + tag) || kept.at(kept.size() - 1).isHighSurrogate()))
        kept.chop(1);
    return kept + tag;
}

QString BoxPath::temporaryPath(const QString &path, const QString &suffix)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // With no '/', slash is -1: the folder part is empty and the whole path is taken as the name.
    return path.left(slash + 1) + temporaryName(path.mid(slash + 1), suffix);
}
