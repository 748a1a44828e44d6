#pragma once

// The writer's record of one file, shared by WriteFileThread.cpp and its
// back ends (WriteFileThread_unix.cpp, WriteFileThread_portable.cpp). The
// build defines FABLEMOOR_WRITER_POSIX when it picks the POSIX one.

#include "box/FileDigest.h"
#include "box/Md5.h"
#include "sync/WriteFileThread.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <deque>

struct WriteFileThread::Job
{
    quint64 id = 0;
    QString path;
    QString expectedMd5;
    QString expectedFastMd5;
    // Under the mutex: bytes handed over and not yet taken by the worker.
    std::deque<QByteArray> chunks;
    bool ended = false;
    bool complete = false;
    // Under the mutex: the body starts over before the chunks now handed.
    bool restart = false;
    // Set by endFile(false) and dropAll(); read by the worker between parts
    // and before the rename.
    std::atomic_bool dropped{false};

    // The worker's own.
    bool opened = false;
    bool skip = false; // empty path: nothing to write, counts as done
    bool failed = false;
    bool boxGone = false;
    // The write failed for want of room on the box.
    bool noSpace = false;
    // writeFailed() was emitted for it.
    bool failureReported = false;
    bool digestDiffers = false;
    // Whole and matching: its temporary file waits for the group's commit.
    bool ready = false;
    // Renamed over its target.
    bool renamed = false;
    // The caller's of appendData() and restartFile(), which hashes each
    // piece as it hands it over; the worker reads them once it has seen the
    // file ended (under the mutex).
    Md5 md5;
    // The same over the fast-digest window, and how many bytes came so far.
    Md5 windowMd5;
    qint64 received = 0;
    // The worker's own: bytes taken since the body last began.
    qint64 written = 0;
    QString folder;

    // Takes one more piece of the body into both digests.
    void addToDigests(const QByteArray &bytes)
    {
        md5.addData(bytes);
        const qint64 begin = qMax<qint64>(received, FileDigest::fastOffset);
        const qint64 end = qMin<qint64>(received + bytes.size(), FileDigest::fastThreshold);
        if (begin < end)
            windowMd5.addData(bytes.constData() + (begin - received), int(end - begin));
        received += bytes.size();
    }

    // The body starts over: nothing of it counts any more.
    void resetDigests()
    {
        md5 = Md5();
        windowMd5 = Md5();
        received = 0;
    }

    // Whether the body is what the service announced: its MD5 when
    // announced, else the MD5 of its fast-digest window when that was, else
    // whatever arrived (the status and length checks have passed).
    bool bodyMatches()
    {
        if (!expectedMd5.isEmpty())
            return QString::fromLatin1(md5.result().toHex())
                       .compare(expectedMd5, Qt::CaseInsensitive) == 0;
        if (!expectedFastMd5.isEmpty())
            return QString::fromLatin1(windowMd5.result().toHex())
                       .compare(expectedFastMd5, Qt::CaseInsensitive) == 0;
        return true;
    }
#ifdef FABLEMOOR_WRITER_POSIX
    int folderHandle = -1;
    int fileHandle = -1;
    // The temporary file exists (it may be closed, waiting for its group).
    bool temporary = false;
    QByteArray name;
    QByteArray tempName;
#else
    QFile file;
#endif
};
