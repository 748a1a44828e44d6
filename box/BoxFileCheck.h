#pragma once

#include "box/BoxIdentity.h"

#include <QList>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

class QDeadlineTimer;
class QObject;
class QThread;

// Whether files of the service's lists are on the box, judged the way
// verification judges them. A check of many files runs on a worker thread
// below normal priority and asks the disk to read ahead.
class BoxFileCheck
{
public:
    // One file of a list as the check saw it.
    struct File
    {
        QString path; // empty when the service's location was refused
        qint64 fileSize = 0;
        QString audioMd5;
        QString audioFastMd5;
        bool onBox = false;
        qint64 sizeOnBox = 0;
        bool unreadable = false;
    };

    // Whether the file on the box is the one announced, judged by the digest
    // that verification uses for its announced size. A missing file, or one
    // whose size differs from an announced size below the fast-digest
    // threshold, is not there, and is not read. sizeOnBox gets the size of
    // what is there (0 when missing); unreadable, when given, is set when a
    // file is there but cannot be read.
    static bool isOnBox(const File &file, qint64 *sizeOnBox, bool *unreadable = nullptr);
    // Whether the file on the box is exactly the one announced: a regular
    // file of the announced size whose whole bytes have the announced full
    // digest (and, when long, the announced window digest as well). Stricter
    // than isOnBox, which reads only the window of a long file: what is
    // about to be removed must be the service's file and nothing else.
    // stop (when given) ends the reading early: the file then does not pass.
    static bool isExactlyOnBox(const File &file, const std::atomic_bool *stop = nullptr);

    // The files of one check and their outcome. The worker thread writes the
    // outcome; the main thread reads it only after the thread has finished.
    struct Job
    {
        QString root;
        QVector<int> characterIds; // one per file, in list order
        QVector<File> files;
        QVector<int> checkedIds; // the characters checked, also those without files
        // The box the files were found on: the same before and after the
        // check, not valid otherwise.
        BoxIdentity box;
        bool rootUnreadable = false;
        std::atomic<bool> cancelled{false};
    };

    // A thread, not yet started, that looks at every file of job until it
    // is cancelled.
    static QThread *worker(const std::shared_ptr<Job> &job);
    // Waits for worker (none: nothing to wait for) until deadline. Bounded:
    // a cancelled check ends after the file it is reading, which a slow box
    // can stretch. A worker still running then is let go rather than
    // destroyed while it runs; it holds only its own job, and nothing it
    // reports reaches owner any more. False when it was let go.
    static bool waitOrLetGo(QThread *worker, QObject *owner, const QDeadlineTimer &deadline);

    // The state of a character's tile by its files: "all", "some" or "none"
    // of them on the box.
    static QString stateOf(const QList<File> &files);
    // The room a synchronisation of these files needs beyond the free space,
    // counted as the run's own room check does; 0 when they fit.
    static qint64 roomMissing(const QList<File> &files, qint64 freeBytes);
    // What the files not yet on the box add to it once all are written.
    static qint64 roomTaken(const QList<File> &files);
};
