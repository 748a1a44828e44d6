#pragma once

#include "sync/Queue.h"
#include "sync/WriteFileThread.h"
#include "tests/support/BridgeRecorder.h"
#include "tests/sync/AudioServer.h"

#include <QByteArray>
#include <QList>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>

// A download queue alone, wired by hand as start-up wires it to a real
// writer and a recording window, fetching from a local server into a
// temporary folder that stands for the box. Failed tries are tried again at
// once.
class WiredQueue
{
public:
    WiredQueue();
    ~WiredQueue(); // ends a download still open, so the writer can end

    // size bytes of a pattern that salt varies.
    static QByteArray body(int size, char salt);

    QString target(int i) const { return box.filePath(QString("S%1.SMP").arg(i)); }

    // Serves and queues n files /f0../f<n-1> (S0.SMP..), each announced with
    // its digest; returns their bodies.
    QList<QByteArray> addFiles(int n, int size = 4000);

    bool ended() const { return completed.count() + interrupted.count() > 0; }

    // Feeds the held download a little at a time until the queue reports its
    // progress (reports come at most every so often, so one part may not do).
    bool trickleUntilReported();

    // The first argument of each call of a window function, as a number.
    QList<float> values(const QString &function) const;

    QTemporaryDir box;
    AudioServer server;
    Queue queue;
    WriteFileThread writer;
    BridgeRecorder bridge;
    QSignalSpy completed{&queue, &Queue::syncCompleted};
    QSignalSpy interrupted{&queue, &Queue::syncInterrupted};
    QSignalSpy writeStarts{&queue, &Queue::writeFileStart};
};
