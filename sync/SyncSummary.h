#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QVector>
#include <QtGlobal>

// The line under a synchronisation's closing message: what was copied, whose
// files could not be copied, or how far an interrupted run got. Numbers are
// written in the given locale's format; the words come from the installed
// translation, with the plural form of the number they go with.
class SyncSummary
{
    Q_DECLARE_TR_FUNCTIONS(SyncSummary)
public:
    // The files of one character that did not reach the box.
    struct Group
    {
        QString title;
        int files = 0;
    };

    // Names shown at most in the line of files not copied; the files of the
    // other characters are counted with those of no known character.
    static constexpr int maxNames = 4;

    // The locale whose number format the window uses for a language code.
    static QLocale localeOf(const QString &language);

    // "3 characters · 11 files · 450 MB copied in 1 min 12 s". A negative
    // number of characters (some file of no known character) leaves them out.
    static QString copied(int characters, int files, qint64 bytes, qint64 milliseconds,
                          const QLocale &locale);
    // "Owl (2), Fox (1)", most files first, and ", 2 other files" for those of
    // no known character. Empty when no file can be tied to a character.
    static QString notCopied(QVector<Group> groups, int otherFiles, const QLocale &locale);
    // "5 of 11 files were copied; the rest will be copied next time".
    static QString interrupted(int copiedFiles, int files, const QLocale &locale);

    // "1 min 12 s", "45 s", "1 h 5 min": a run's length as people read it.
    static QString duration(qint64 milliseconds, const QLocale &locale);
    // Megabytes, with one decimal below ten (as the progress line writes them).
    static QString megabytes(qint64 bytes, const QLocale &locale);
};
