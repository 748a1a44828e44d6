/*
 * Builds the program's wiring with a recording window and points its queue at a box folder that is
 * fed from the local server. It also puts a hook on the writer thread. At each stage the hook
 * calls onStage; at holdStage, while holding is set, it marks held and waits until a test clears
 * holding.
 */
#include "tests/sync/QueueRig.h"

#include "tests/support/TestWiring.h"

#include <QDir>
#include <QProcess>
#include <QThread>

namespace {

AppWiring::Options rigOptions(BridgeRecorder *window)
{
    AppWiring::Options options = TestWiring::options(window);
    options.boxCheckAsksService = false;
    return options;
}

} // namespace

QueueRig::QueueRig()
    : wiring(rigOptions(&window)), queue(wiring.syncQueue), writer(*wiring.writeFileThread),
      completed(&queue, &Queue::syncCompleted), interrupted(&queue, &Queue::syncInterrupted)
{
    QDir().mkpath(root);
    server.listen();
    queue.setBoxRoot(root);
    writer.setStageHook([this](const QString &stage, const QString &path) {
        if (onStage)
            onStage(stage, path);
        if (stage == holdStage && holding) {
            held = true;
            // Polls every 5 ms on the writer thread; a test waits for held before it clears
            // holding.
            while (holding)
                QThread::msleep(5);
        }
    });
}

QueueRig::~QueueRig()
{
    // Without this a held writer would loop forever and writer.wait() would never return.
    holding = false;
    queue.clear();
    wiring.waitForThreads();
    writer.wait();
    // The hook captures this, so it is removed only after the writer has ended.
    writer.setStageHook({});
    if (m_mounted)
        QProcess::execute("umount", {"-l", root});
}

bool QueueRig::mountFull(int mib)
{
    // Mounting needs the rights to mount; only exit code 0 counts as mounted.
    m_mounted = QProcess::execute("mount",
                                  {"-t", "tmpfs", "-o", QString("size=%1m").arg(mib),
                                   "fablemoor-full", root}) == 0;
    queue.setBoxRoot(root);
    return m_mounted;
}

void QueueRig::add(int i, qint64 fileSize, const QString &md5, const QString &fastMd5)
{
    queue.append(
        DownloadEntry(server.url(QString("/f%1").arg(i)), target(i), md5, fileSize, fastMd5));
}
