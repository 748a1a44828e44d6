// Benchmark harness: runs the program's own verification pass or download
// queue and writer against files on a real box, and prints one JSON line
// with what it measured.
//
//   fablemoor_bench verify --list FILE
//       FILE: one file a line, "size<TAB>md5<TAB>fast md5<TAB>path". One
//       timed pass over all files (they must all be up to date), then one
//       untimed pass over the files checked by their fast digest and one over
//       the others, to tell the bytes read per file of each kind.
//   fablemoor_bench sync --list FILE --box ROOT --probe URL
//       FILE: one file a line, "md5<TAB>url<TAB>path". One connection to URL
//       first (as the program's connectivity probe), then the timed run of
//       the download queue and the writer over all files into the box.
//
//   fablemoor_bench idle --seconds S
//       The main event loop alone, with nothing to do, for S seconds: the
//       least any Qt program's loop can show beside the same load.
//
// All report the longest gap between two turns of the main event loop
// during the timed part, the resident size before it and the peak resident
// size of the process; sync also the processor time (user and system, all
// threads) of the timed part, cpuSeconds.

#include "GapMonitor.h"
#include "ListFile.h"
#include "ProcessStats.h"
#include "app/TlsSetup.h"
#include "core/BuildConfig.h"
#include "core/ThreadNiceness.h"
#include "sync/DownloadEntry.h"
#include "sync/Queue.h"
#include "sync/VerifyQueue.h"
#include "sync/VerifyThread.h"
#include "sync/WriteFileThread.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QVariant>
#include <cstdio>

namespace {

// Receives the progress calls meant for the window, as the bridge would.
class BridgeSink : public QObject
{
    Q_OBJECT
public:
    int calls = 0;

public slots:
    void setProperty(QString, QVariant) { ++calls; }
    void callFunction(QString) { ++calls; }
    void callFunctionWithParam(QString, QVariant) { ++calls; }
    void callFunctionWithTwoParams(QString, QVariant, QVariant) { ++calls; }
    void updateTranslations() { ++calls; }
};

void connectBridge(QObject *controller, BridgeSink *sink)
{
    QObject::connect(controller, SIGNAL(setProperty(QString, QVariant)), sink,
                     SLOT(setProperty(QString, QVariant)));
    QObject::connect(controller, SIGNAL(callFunction(QString)), sink, SLOT(callFunction(QString)));
    QObject::connect(controller, SIGNAL(callFunctionWithParam(QString, QVariant)), sink,
                     SLOT(callFunctionWithParam(QString, QVariant)));
    QObject::connect(controller, SIGNAL(callFunctionWithTwoParams(QString, QVariant, QVariant)),
                     sink, SLOT(callFunctionWithTwoParams(QString, QVariant, QVariant)));
    QObject::connect(controller, SIGNAL(updateTranslations()), sink, SLOT(updateTranslations()));
}

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "fablemoor_bench: %s\n", qPrintable(message));
    std::exit(1);
}

void print(const QJsonObject &result)
{
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// Bytes read by the other threads of the process: the main thread's own
// reads (the counters, the wake-ups of its event loop) are taken out.
qint64 bytesReadByWorkers()
{
    const qint64 own = ProcessStats::bytesReadByThisThread();
    return ProcessStats::bytesRead() - own;
}

void addGaps(QJsonObject &out, const GapMonitor &gaps)
{
    out[QStringLiteral("longestGapMs")] = gaps.longestGapMs();
    out[QStringLiteral("longestGapBusyMs")] = gaps.longestGapBusyMs();
    out[QStringLiteral("longestBusyMs")] = gaps.longestBusyMs();
    out[QStringLiteral("longestGapStart")] = gaps.longestGapStart();
    out[QStringLiteral("longestBusyStart")] = gaps.longestBusyStart();
    out[QStringLiteral("runQueueWaitMs")] = gaps.runQueueWaitMs();
}

struct PassResult
{
    double seconds = 0;
    qint64 bytesRead = 0;
    QJsonObject gaps;
    int files = 0;
    bool changes = false;
};

PassResult verifyPass(const QVector<AudioFileItem> &items, BridgeSink *sink)
{
    VerifyQueue queue;
    connectBridge(&queue, sink);
    VerifyThread thread;
    thread.setQueue(&queue);
    for (const AudioFileItem &item : items)
        queue.append(item);

    QEventLoop loop;
    QObject::connect(&thread, SIGNAL(verifyCompleted()), &loop, SLOT(quit()));
    GapMonitor gaps;
    QElapsedTimer clock;
    PassResult result;
    qint64 before = 0;
    QTimer::singleShot(0, &loop, [&] {
        before = bytesReadByWorkers();
        gaps.start();
        clock.start();
        thread.start();
    });
    loop.exec();
    result.seconds = clock.nsecsElapsed() / 1e9;
    gaps.stop();
    thread.wait();
    result.bytesRead = bytesReadByWorkers() - before;
    addGaps(result.gaps, gaps);
    result.files = items.size();
    result.changes = queue.hasChanges();
    return result;
}

int runVerify(const QString &listPath)
{
    QVector<AudioFileItem> all;
    QVector<AudioFileItem> fast;
    QVector<AudioFileItem> full;
    qint64 totalSize = 0;
    for (const QStringList &row : ListFile::read(listPath, 4, "fablemoor_bench")) {
        const AudioFileItem item(row[3], row[0].toInt(), all.size() + 1, QString(), row[1], row[2]);
        all.append(item);
        (item.fileSize >= VerifyQueue::fastDigestThreshold ? fast : full).append(item);
        totalSize += item.fileSize;
    }
    BridgeSink sink;
    const qint64 rssBefore = ProcessStats::statusKiB("VmRSS");
    const PassResult timed = verifyPass(all, &sink);
    if (timed.changes)
        fail(QStringLiteral("verification found changes; the box is not up to date"));
    const PassResult fastPass = verifyPass(fast, &sink);
    const PassResult fullPass = verifyPass(full, &sink);

    QJsonObject out = timed.gaps;
    out[QStringLiteral("seconds")] = timed.seconds;
    out[QStringLiteral("files")] = timed.files;
    out[QStringLiteral("bytesOnBox")] = double(totalSize);
    out[QStringLiteral("bytesRead")] = double(timed.bytesRead);
    out[QStringLiteral("fastFiles")] = fastPass.files;
    out[QStringLiteral("bytesReadPerFastFile")] =
        fastPass.files ? double(fastPass.bytesRead) / fastPass.files : 0.0;
    out[QStringLiteral("fullFiles")] = fullPass.files;
    out[QStringLiteral("bytesReadPerFullFile")] =
        fullPass.files ? double(fullPass.bytesRead) / fullPass.files : 0.0;
    out[QStringLiteral("bridgeCalls")] = sink.calls;
    out[QStringLiteral("rssBeforeKiB")] = double(rssBefore);
    out[QStringLiteral("peakKiB")] = double(ProcessStats::statusKiB("VmHWM"));
    print(out);
    return 0;
}

// The first connection of a process loads the TLS library and the trusted
// certificates; the program does this with its connectivity probe long
// before any synchronisation.
void probe(const QString &url)
{
    QNetworkAccessManager manager;
    QEventLoop loop;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (reply->error() != QNetworkReply::NoError)
        fail(QStringLiteral("probe %1: %2").arg(url, reply->errorString()));
    delete reply;
}

int runSync(const QString &listPath, const QString &boxRoot, const QString &probeUrl)
{
    TlsSetup::addExtraCaCertificates(QByteArray(BuildConfig::extraCaPem));
    probe(probeUrl);

    const QVector<QStringList> rows = ListFile::read(listPath, 3, "fablemoor_bench");
    BridgeSink sink;
    Queue queue;
    connectBridge(&queue, &sink);
    // Lives until the process ends, as in the program.
    auto *writer = new WriteFileThread;
    queue.setWriteFileThread(writer);
    QObject::connect(&queue, SIGNAL(writeFileStart()), writer, SLOT(start()));
    QObject::connect(writer, SIGNAL(writeFileComplete()), &queue, SLOT(writeFileComplete()));
    queue.setBoxRoot(boxRoot);
    for (const QStringList &row : rows)
        queue.append(DownloadEntry(row[1], row[2], row[0]));
    queue.resetInterruption();

    QEventLoop loop;
    bool interrupted = false;
    QObject::connect(&queue, &Queue::syncCompleted, &loop, &QEventLoop::quit);
    QObject::connect(&queue, &Queue::syncInterrupted, &loop, [&] {
        interrupted = true;
        loop.quit();
    });
    GapMonitor gaps;
    QElapsedTimer clock;
    const qint64 rssBefore = ProcessStats::statusKiB("VmRSS");
    qint64 switchesBefore = 0;
    qint64 mainSwitchesBefore = 0;
    double processorBefore = 0;
    QTimer::singleShot(0, &loop, [&] {
        gaps.start();
        switchesBefore = ProcessStats::contextSwitches();
        processorBefore = ProcessStats::processorSeconds();
        mainSwitchesBefore = ProcessStats::contextSwitchesOfThisThread();
        clock.start();
        queue.process();
    });
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 mainSwitches = ProcessStats::contextSwitchesOfThisThread() - mainSwitchesBefore;
    gaps.stop();
    writer->wait();
    const qint64 switches = ProcessStats::contextSwitches() - switchesBefore;
    // Until the writer has ended, like the switches: its last flushes count.
    const double processor = ProcessStats::processorSeconds() - processorBefore;
    if (interrupted)
        fail(QStringLiteral("the run was interrupted"));

    qint64 written = 0;
    for (const QStringList &row : rows)
        written += QFileInfo(row[2]).size();

    QJsonObject out;
    addGaps(out, gaps);
    out[QStringLiteral("seconds")] = seconds;
    out[QStringLiteral("files")] = rows.size();
    out[QStringLiteral("failed")] = queue.failedCount();
    out[QStringLiteral("bytesWritten")] = double(written);
    out[QStringLiteral("bridgeCalls")] = sink.calls;
    out[QStringLiteral("contextSwitches")] = double(switches);
    out[QStringLiteral("mainThreadContextSwitches")] = double(mainSwitches);
    out[QStringLiteral("cpuSeconds")] = processor;
    out[QStringLiteral("rssBeforeKiB")] = double(rssBefore);
    out[QStringLiteral("peakKiB")] = double(ProcessStats::statusKiB("VmHWM"));
    print(out);
    return queue.failedCount() == 0 ? 0 : 1;
}

int runIdle(double seconds)
{
    GapMonitor gaps;
    QEventLoop loop;
    const qint64 rssBefore = ProcessStats::statusKiB("VmRSS");
    QTimer::singleShot(0, &loop, [&] { gaps.start(); });
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    loop.exec();
    gaps.stop();
    QJsonObject out;
    addGaps(out, gaps);
    out[QStringLiteral("seconds")] = clock.nsecsElapsed() / 1e9;
    out[QStringLiteral("rssBeforeKiB")] = double(rssBefore);
    out[QStringLiteral("peakKiB")] = double(ProcessStats::statusKiB("VmHWM"));
    print(out);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program's window thread does.
    ThreadNiceness::favourCallingThread();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("mode"), QStringLiteral("verify, sync or idle"));
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("how long idle runs"),
                      QStringLiteral("seconds"), QStringLiteral("2")});
    parser.addOption(
        {QStringLiteral("list"), QStringLiteral("list of files"), QStringLiteral("file")});
    parser.addOption(
        {QStringLiteral("box"), QStringLiteral("root of the box"), QStringLiteral("dir")});
    parser.addOption(
        {QStringLiteral("probe"), QStringLiteral("URL fetched first"), QStringLiteral("url")});
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    const QString mode = args.value(0);
    if (mode == QLatin1String("idle"))
        return runIdle(parser.value(QStringLiteral("seconds")).toDouble());
    if (!parser.isSet(QStringLiteral("list")))
        fail(QStringLiteral("--list is needed"));
    if (mode == QLatin1String("verify"))
        return runVerify(parser.value(QStringLiteral("list")));
    if (mode == QLatin1String("sync")) {
        if (!parser.isSet(QStringLiteral("box")) || !parser.isSet(QStringLiteral("probe")))
            fail(QStringLiteral("sync needs --box and --probe"));
        return runSync(parser.value(QStringLiteral("list")), parser.value(QStringLiteral("box")),
                       parser.value(QStringLiteral("probe")));
    }
    fail(QStringLiteral("unknown mode '%1' (verify, sync or idle)").arg(mode));
}

#include "main.moc"
