#pragma once

#include "sync/DownloadEntry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

class BoxInventory;
struct AudioFileItem;

// What a synchronisation did, gathered while it runs, for the line under its
// closing message (worded by SyncSummary) and whether "Try again" goes with
// it. A file is tied to its character by the character its audio record
// names, or else by the box check's lists of each character's files; the
// titles are the grid's and the custom character's.
class SyncReport
{
public:
    // The character of each file of the box by its path, as far as known.
    using FileCharacters = std::function<QHash<QString, int>()>;
    void setFileCharacters(FileCharacters lookup) { m_fileCharacters = std::move(lookup); }
    // The box check's lists of each character's files.
    static FileCharacters fromInventory(const BoxInventory *inventory);
    // The custom character, which the grid does not hold.
    void setCustomCharacter(int characterId, const QString &title);

    // A new run: nothing refused yet, no time counted.
    void start();
    // A record of the audio list that gave no file of the plan: its location
    // on the box (when it has one) and the character it names (-1: none).
    void refused(const QString &boxRoot, const QString &characterDir, int characterId);
    void refused(const AudioFileItem &item);
    // The downloads begin; the time of the run counts from here.
    void downloadsStarted();

    // A call of a window function with its one argument; without a function
    // there is no line to show.
    struct Line
    {
        QString function;
        QVariant argument;
    };
    // The end of a run that got its plan, given the download queue's entries
    // (none when nothing was fetched): what was copied, or whose files were
    // not, with "Try again".
    Line completed(const QVector<DownloadEntry> &entries, QHash<int, QString> titles,
                   const QString &language) const;
    // The end of a run interrupted while downloading: how far it got.
    Line interrupted(const QVector<DownloadEntry> &entries, const QString &language) const;

private:
    struct Refused
    {
        QString path;
        int characterId;
    };
    QVector<Refused> m_refused;
    QElapsedTimer m_downloads;
    FileCharacters m_fileCharacters;
    int m_customId = -1;
    QString m_customTitle;
};
