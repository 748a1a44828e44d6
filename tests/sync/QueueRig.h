#pragma once

#include "app/AppWiring.h"
#include "sync/WriteFileThread.h"
#include "tests/support/BridgeRecorder.h"
#include "tests/sync/AudioServer.h"

#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <functional>

// The program's wiring with a recording window; its download queue is driven
// directly, against a local server, into a folder that stands for the box.
// The writer can be held at a stage of a file, or slowed there.
class QueueRig
{
public:
    QueueRig();
    ~QueueRig(); // drops the run and waits for the threads

    // A box of that many MiB at root (tmpfs, in the test's own mount
    // namespace): writes beyond it fail with ENOSPC. Unmounted at the end.
    bool mountFull(int mib);

    QString target(int i) const { return root + QString("/S%1.SMP").arg(i); }
    // Queues S<i>.SMP, fetched from the server's /f<i>.
    void add(int i, qint64 fileSize, const QString &md5, const QString &fastMd5 = QString());
    int ends() const { return completed.count() + interrupted.count(); }

    QTemporaryDir dir;
    const QString root = dir.filePath("box");
    AudioServer server;
    BridgeRecorder window;
    AppWiring wiring;
    Queue &queue;
    WriteFileThread &writer;
    QSignalSpy completed;
    QSignalSpy interrupted;

    // The writer stops at this stage of a file until released.
    QString holdStage;
    std::atomic_bool holding{false};
    std::atomic_bool held{false};
    // Run on the writer thread at each stage, with the file's (or for
    // "folder flushed" the folder's) path.
    std::function<void(const QString &stage, const QString &path)> onStage;

private:
    bool m_mounted = false;
};
