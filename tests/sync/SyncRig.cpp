#include "tests/sync/SyncRig.h"

#include "catalogue/CharacterItem.h"
#include "checks/MountedVolume.h"
#include "tests/support/TestWiring.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

AppWiring::Options rigOptions(BridgeRecorder *window, const QString &baseUrl)
{
    AppWiring::Options options = TestWiring::options(window, baseUrl);
    // The tests count the service's requests of a run.
    options.boxCheckAsksService = false;
    return options;
}

} // namespace

SyncRig::SyncRig(const QString &baseUrl)
    : wiring(rigOptions(&window, baseUrl)), settings(wiring.settings), model(wiring.characterModel),
      queue(wiring.syncQueue), verifyQueue(wiring.verifyQueue), verifyThread(*wiring.verifyThread),
      writer(*wiring.writeFileThread), finder(wiring.usbDeviceFinder), actions(wiring.userActions)
{
    QTest::qVerify(wiring.failedConnections().isEmpty(), "wiring.failedConnections().isEmpty()",
                   qPrintable(wiring.failedConnections().join(QLatin1Char('\n'))), __FILE__,
                   __LINE__);
    // What the initial language switch told the window is not part of a run.
    window.clear();
}

SyncRig::~SyncRig()
{
    // A run still going (a test that failed) ends its download first, or
    // the writer would wait for its body forever.
    queue.clear();
    verifyThread.wait();
    writer.wait();
}

void SyncRig::useFolderAsBox(const QString &root)
{
    finder.setVolumeSource([root] {
        QList<MountedVolume> volumes;
        if (!root.isEmpty())
            volumes.append({QStringLiteral("ORVA-BOX"), root, qint64(1) << 40});
        return volumes;
    });
}

void SyncRig::useSystemVolumes()
{
    finder.setVolumeSource({});
}

void SyncRig::select(const QList<int> &characterIds)
{
    for (int characterId : characterIds) {
        const int row = m_nextRow++;
        model.addItem(
            CharacterItem(row, characterId, 0, false, row, QStringLiteral("c"), {}, {}, {}));
        model.filterItem(row);
    }
}

bool SyncRig::synchronise(int timeoutMs)
{
    actions.verifySelected();
    return waitForEnd(timeoutMs);
}

bool SyncRig::waitForEnd(int timeoutMs)
{
    // A run ends with its message (or the connect screen) and "syncStop", in
    // either order.
    auto ends = [this] {
        int n = 0;
        bool message = false, stop = false;
        for (const BridgeRecorder::Call &c : window.calls()) {
            if (c.name == QLatin1String("success") || c.name == QLatin1String("error") ||
                c.name == QLatin1String("connectDeviceFeedback"))
                message = true;
            else if (c.name == QLatin1String("syncStop"))
                stop = true;
            if (message && stop) {
                ++n;
                message = stop = false;
            }
        }
        return n;
    };
    QElapsedTimer timer;
    timer.start();
    while (ends() <= m_endsSeen && timer.elapsed() < timeoutMs)
        QTest::qWait(20);
    const bool ended = ends() > m_endsSeen;
    m_endsSeen = ends();
    // Let the worker threads of the run finish returning.
    verifyThread.wait();
    writer.wait();
    QCoreApplication::processEvents();
    return ended;
}

QStringList SyncRig::milestones() const
{
    QStringList out;
    for (const BridgeRecorder::Call &c : window.calls()) {
        if (c.kind == QLatin1String("property")) {
            // The free-space readouts follow every scan and box check, and
            // whether the box can be ejected every run.
            if (c.name != QLatin1String("availableSpace") &&
                c.name != QLatin1String("boxFreeSpace") &&
                c.name != QLatin1String("boxMissingSpace") &&
                c.name != QLatin1String("boxSelectionSpace") &&
                c.name != QLatin1String("boxEjectable"))
                out << c.name + QLatin1Char('=') + c.args.value(0).toString();
            continue;
        }
        if (c.name == QLatin1String("updateSingleFileProgressBar"))
            continue;
        if (c.name == QLatin1String("updateProgressBar")) {
            // Resets are the integer 0; moving bars are floats.
            if (c.args.value(0).userType() == QMetaType::Int)
                out << QStringLiteral("updateProgressBar(%1)").arg(c.args.value(0).toInt());
            continue;
        }
        QString line = c.name;
        if (!c.args.isEmpty()) {
            QStringList args;
            for (const QVariant &a : c.args)
                args << a.toString();
            line += QLatin1Char(':') + args.join(QLatin1Char('|'));
        }
        out << line;
    }
    return out;
}

QString SyncRig::outcome() const
{
    const QStringList all = milestones();
    for (int i = all.size() - 1; i >= 0; --i)
        if (all[i].startsWith(QLatin1String("success:")) ||
            all[i].startsWith(QLatin1String("error:")))
            return all[i];
    return QString();
}
