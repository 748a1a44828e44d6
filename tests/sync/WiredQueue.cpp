/*
 * Wires a lone Queue to a WriteFileThread as start-up does. The queue's writeFileStart starts the
 * writer, and the writer's writeFileComplete hands back to the queue. The recording bridge watches
 * the queue, and a temporary folder serves as the box. A retry wait scale of 0 makes failed tries
 * retry at once.
 */
#include "tests/sync/WiredQueue.h"

#include "tests/support/TestFiles.h"

#include <QtTest>

WiredQueue::WiredQueue()
{
    server.listen();
    queue.setRetryWaitScale(0);
    queue.setWriteFileThread(&writer);
    // These are string-based connections, so a wrong signature shows only as a warning at run
    // time.
    QObject::connect(&queue, SIGNAL(writeFileStart()), &writer, SLOT(start()));
    QObject::connect(&writer, SIGNAL(writeFileComplete()), &queue, SLOT(writeFileComplete()));
    bridge.attach(&queue);
    queue.setBoxRoot(box.path());
}

WiredQueue::~WiredQueue()
{
    // Clearing ends any open download, so a writer still waiting for a body can finish.
    queue.clear();
    writer.wait();
}

QByteArray WiredQueue::body(int size, char salt)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 31 + salt) & 0xff);
    return out;
}

QList<QByteArray> WiredQueue::addFiles(int n, int size)
{
    QList<QByteArray> bodies;
    for (int i = 0; i < n; ++i) {
        // Both the length and the salt vary with i, so the bodies differ: n=2 and size 4000 give
        // 4000 and 4001 bytes.
        bodies << body(size + i, char(i));
        server.serve(QString("/f%1").arg(i), bodies.last());
        queue.append(DownloadEntry(server.url(QString("/f%1").arg(i)), target(i),
                                   TestFiles::md5(bodies.last())));
    }
    return bodies;
}

bool WiredQueue::trickleUntilReported()
{
    const int before = bridge.callsNamed("updateSingleFileProgressBar").size();
    // At most 500 rounds of 100 bytes every 20 ms: about 10 s and 50000 bytes.
    for (int i = 0; i < 500; ++i) {
        server.sendMore(100);
        QTest::qWait(20);
        if (bridge.callsNamed("updateSingleFileProgressBar").size() > before)
            return true;
    }
    return false;
}

QList<float> WiredQueue::values(const QString &function) const
{
    QList<float> out;
    // A call without arguments counts as 0.
    for (const BridgeRecorder::Call &c : bridge.callsNamed(function))
        out << c.args.value(0).toFloat();
    return out;
}
