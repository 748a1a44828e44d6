/*
 * Checks a location announced for the box and turns it into a ".SMP" path under a box root.
 * filePath runs isSafeLocation, joins the location to the root, then lets isInside confirm the
 * result stays below that root. The helpers refuse Windows device names and accept drive roots
 * such as "E:/".
 */
#include "sync/BoxPath.h"

#include <QDir>
#include <QStringList>

namespace {

// Only the part before the first dot counts, trimmed and upper-cased: "nul.txt" and "Com1 .x"
// match, while "COM10" (five characters) and "COMA" do not.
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
bool isAbsoluteRoot(const QString &root)
{
    if (QDir::isAbsolutePath(root))
        return true;
    // Needs three characters, so "E:" alone is refused, and only an ASCII letter counts as a
    // drive.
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
    // A leading, trailing or doubled slash leaves an empty segment ("A//B" gives "A", "", "B"),
    // and "." and ".." end in a dot, so each of them is refused here.
    const QStringList segments = dir.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment.endsWith(QLatin1Char('.')) ||
            segment.endsWith(QLatin1Char(' ')) || isDeviceName(segment))
            return false;
    }
    return true;
}

QString BoxPath::filePath(const QString &root, const QString &dir)
{
    if (!isSafeLocation(dir))
        return QString();
    const QString path = root + QLatin1Char('/') + dir + QLatin1String(".SMP");
    return isInside(root, path) ? path : QString();
}

bool BoxPath::isInside(const QString &root, const QString &path)
{
    if (root.isEmpty() || !isAbsoluteRoot(root))
        return false;
    const QString cleanRoot = QDir::cleanPath(QDir::fromNativeSeparators(root));
    const QString cleanPath = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // The trailing '/' keeps a sibling out: with root "/media/box", the path "/media/boxes/x" does
    // not start with "/media/box/".
    const QString prefix =
        cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    // The length test refuses the root itself, since "/media/box/" cleans to "/media/box", which
    // is shorter than the prefix.
    return cleanPath.size() > prefix.size() && cleanPath.startsWith(prefix, cs);
}
