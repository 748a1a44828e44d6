/*
 * Gathers what a run did and turns it into the one line under its closing message. start() clears
 * the refused records and the timer, refused() adds records that never became downloads, and
 * downloadsStarted() starts the clock. completed() ties each failed file to a character, by its
 * record or else by the path lookup, and groups failures by title; otherwise it reports the copied
 * files. interrupted() counts how many files were copied.
 */
#include "sync/SyncReport.h"

#include "box/BoxInventory.h"
#include "box/BoxPath.h"
#include "sync/AudioFileItem.h"
#include "sync/SyncSummary.h"

#include <QSet>
#include <QVariantMap>
#include <algorithm>

SyncReport::FileCharacters SyncReport::fromInventory(const BoxInventory *inventory)
{
    // The lambda keeps the pointer and reads the lists only when completed() calls it, so the
    // inventory must outlive the lookup.
    return [inventory] {
        QHash<QString, int> byPath;
        if (!inventory)
            return byPath;
        const QHash<int, QList<BoxInventory::File>> lists = inventory->listedFiles();
        for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
            for (const BoxInventory::File &file : it.value())
                if (!file.path.isEmpty())
                    byPath.insert(file.path, it.key());
        }
        return byPath;
    };
}

void SyncReport::setCustomCharacter(int characterId, const QString &title)
{
    m_customId = characterId;
    m_customTitle = title;
}

void SyncReport::start()
{
    m_refused.clear();
    // The timer is invalid until downloadsStarted(), so a run that fetched nothing reports 0 ms.
    m_downloads.invalidate();
}

void SyncReport::refused(const QString &boxRoot, const QString &characterDir, int characterId)
{
    m_refused.append({BoxPath::filePath(boxRoot, characterDir), characterId});
}

void SyncReport::refused(const AudioFileItem &item)
{
    m_refused.append({item.filePath, item.characterId});
}

void SyncReport::downloadsStarted()
{
    m_downloads.start();
}

SyncReport::Line SyncReport::completed(const QVector<DownloadEntry> &entries,
                                       QHash<int, QString> titles, const QString &language) const
{
    // titles is a copy, so the custom character is added for this report only, and never over a
    // title the grid already has.
    if (m_customId >= 0 && !m_customTitle.isEmpty() && !titles.contains(m_customId))
        titles.insert(m_customId, m_customTitle);
    const QHash<QString, int> byPath =
        m_fileCharacters ? m_fileCharacters() : QHash<QString, int>();
    // The character the record names wins over the lists.
    auto characterOf = [&byPath](const QString &path, int named) {
        // Named 5 gives 5; named -1 with a path listed under 3 gives 3; named -1 with an empty
        // path gives -1.
        return named >= 0 ? named : (path.isEmpty() ? -1 : byPath.value(path, -1));
    };

    QVector<SyncSummary::Group> groups;
    QHash<int, int> groupOf;
    int failed = 0;
    int others = 0;
    // Groups keep the order of their first failure. For two failures of id 3 titled "X" and one of
    // unknown character, groups is [{X, 2}] and others is 1.
    auto notCopied = [&](const QString &path, int named) {
        ++failed;
        const int id = characterOf(path, named);
        const QString title = id >= 0 ? titles.value(id) : QString();
        if (title.isEmpty()) {
            ++others;
        } else if (groupOf.contains(id)) {
            ++groups[groupOf.value(id)].files;
        } else {
            groupOf.insert(id, groups.size());
            groups.append({title, 1});
        }
    };

    for (const Refused &r : m_refused)
        notCopied(r.path, r.characterId);
    int files = 0;
    qint64 bytes = 0;
    QSet<int> characters;
    bool allKnown = true;
    for (const DownloadEntry &entry : entries) {
        // An entry the run never reached counts as neither copied nor failed.
        if (!entry.finished)
            continue;
        if (entry.failed) {
            notCopied(entry.targetPath, entry.characterId);
            continue;
        }
        ++files;
        bytes += std::max<qint64>(entry.fileSize, 0);
        const int id = characterOf(entry.targetPath, entry.characterId);
        if (id < 0)
            allKnown = false;
        else
            characters.insert(id);
    }

    const QLocale locale = SyncSummary::localeOf(language);
    // Any failure, including a refused record, replaces the success line, and the line offers "Try
    // again".
    if (failed > 0) {
        const QVariantMap detail{
            {QStringLiteral("line"), SyncSummary::notCopied(groups, others, locale)},
            {QStringLiteral("retry"), true}};
        return {QStringLiteral("showErrorDetail"), detail};
    }
    // Nothing copied and nothing failed: an empty Line, so nothing is shown.
    if (files == 0)
        return {};
    const qint64 ms = m_downloads.isValid() ? m_downloads.elapsed() : 0;
    return {QStringLiteral("showSuccessDetail"),
            SyncSummary::copied(allKnown ? characters.size() : -1, files, bytes, ms, locale)};
}

SyncReport::Line SyncReport::interrupted(const QVector<DownloadEntry> &entries,
                                         const QString &language) const
{
    const int copied =
        int(std::count_if(entries.begin(), entries.end(),
                          [](const DownloadEntry &e) { return e.finished && !e.failed; }));
    const QString line =
        SyncSummary::interrupted(copied, entries.size(), SyncSummary::localeOf(language));
    // SyncSummary gave no text, so there is no line to show.
    if (line.isEmpty())
        return {};
    const QVariantMap detail{{QStringLiteral("line"), line}, {QStringLiteral("retry"), false}};
    return {QStringLiteral("showErrorDetail"), detail};
}
