#include "sync/SyncSummary.h"

#include <QStringList>
#include <algorithm>

// English and Greek share one plural rule, "one" and everything else (zero
// included), so each counted text comes as two source texts chosen by the
// number; English, which has no catalogue, reads right that way too.

namespace {

const QString separator = QStringLiteral(" \u00b7 ");

} // namespace

QLocale SyncSummary::localeOf(const QString &language)
{
    return language == QLatin1String("el") ? QLocale(QLocale::Greek, QLocale::Greece)
                                           : QLocale(QLocale::English, QLocale::UnitedKingdom);
}

QString SyncSummary::megabytes(qint64 bytes, const QLocale &locale)
{
    const double mb = double(std::max<qint64>(bytes, 0)) / 1e6;
    return locale.toString(mb, 'f', mb > 0 && mb < 10 ? 1 : 0);
}

QString SyncSummary::duration(qint64 milliseconds, const QLocale &locale)
{
    // Whole seconds, and never "0 s" for a run that took some time.
    const qint64 seconds = std::max<qint64>(1, (milliseconds + 500) / 1000);
    if (seconds < 60)
        return tr("%1 s").arg(locale.toString(seconds));
    if (seconds < 3600) {
        const qint64 rest = seconds % 60;
        if (rest == 0)
            return tr("%1 min").arg(locale.toString(seconds / 60));
        return tr("%1 min %2 s").arg(locale.toString(seconds / 60), locale.toString(rest));
    }
    // Past an hour the seconds say nothing more.
    const qint64 minutes = (seconds + 30) / 60;
    if (minutes % 60 == 0)
        return tr("%1 h").arg(locale.toString(minutes / 60));
    return tr("%1 h %2 min").arg(locale.toString(minutes / 60), locale.toString(minutes % 60));
}

QString SyncSummary::copied(int characters, int files, qint64 bytes, qint64 milliseconds,
                            const QLocale &locale)
{
    QStringList parts;
    if (characters >= 0)
        parts << (characters == 1 ? tr("%1 character") : tr("%1 characters"))
                     .arg(locale.toString(characters));
    parts << (files == 1 ? tr("%1 file") : tr("%1 files")).arg(locale.toString(files));
    parts << tr("%1 MB copied in %2").arg(megabytes(bytes, locale), duration(milliseconds, locale));
    return parts.join(separator);
}

QString SyncSummary::notCopied(QVector<Group> groups, int otherFiles, const QLocale &locale)
{
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [](const Group &g) { return g.files <= 0 || g.title.isEmpty(); }),
                 groups.end());
    if (groups.isEmpty())
        return QString();
    // Most files first; among equals, the order the files came in.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group &a, const Group &b) { return a.files > b.files; });
    int others = std::max(0, otherFiles);
    QStringList parts;
    for (int i = 0; i < groups.size(); ++i) {
        if (i < maxNames)
            parts << QStringLiteral("%1 (%2)").arg(groups.at(i).title,
                                                   locale.toString(groups.at(i).files));
        else
            others += groups.at(i).files;
    }
    if (others > 0)
        parts << (others == 1 ? tr("%1 other file") : tr("%1 other files"))
                     .arg(locale.toString(others));
    return parts.join(QStringLiteral(", "));
}

QString SyncSummary::interrupted(int copiedFiles, int files, const QLocale &locale)
{
    // A run that ended with every file copied was not interrupted.
    if (files <= 0 || copiedFiles >= files)
        return QString();
    if (copiedFiles <= 0) {
        if (files == 1)
            return tr("The file was not copied; it will be copied next time");
        return tr("None of the %1 files were copied; they will be copied next time")
            .arg(locale.toString(files));
    }
    if (copiedFiles == 1)
        return tr("1 of %1 files was copied; the rest will be copied next time")
            .arg(locale.toString(files));
    return tr("%1 of %2 files were copied; the rest will be copied next time")
        .arg(locale.toString(copiedFiles), locale.toString(files));
}
