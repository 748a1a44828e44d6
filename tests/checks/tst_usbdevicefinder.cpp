/*
 * Tests UsbDeviceFinder against a volume list supplied through setVolumeSource, so no real mounts
 * are needed. The scan rows run findBox on each listed volume set in turn, capture every emitted
 * signal in order through recordScan, and then read back the three stored settings. The watch rows
 * drive findBox, volumesChanged, syncStarted and syncEnded, and compare the window calls,
 * interruptions and found or missing signals each step produces. The last test checks BoxWatcher's
 * timer fallback when its mount table file cannot be watched.
 */
#include "app/UserSettings.h"
#include "checks/BoxWatcher.h"
#include "checks/MountedVolume.h"
#include "checks/UsbDeviceFinder.h"

#include <QtTest>

// Needed so that QList<Volumes> can serve as a test data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(MountedVolume)

namespace {

using Volumes = QList<MountedVolume>;

// Fields in order: label, root path, free bytes.
MountedVolume volume(const QString &label, const QString &root, qint64 free)
{
    return MountedVolume{label, root, free};
}

QString valueText(const QVariant &v)
{
    // The type-name prefix keeps the type in the log, so "QString:0" and "qlonglong:0" stay
    // distinct.
    return QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString();
}

// Everything the finder says, in one ordered log: store writes, window calls
// and the interruption of a running synchronisation.
QStringList recordScan(UsbDeviceFinder &finder, const std::function<void()> &scan)
{
    // The lambdas capture log by reference, so every connection is removed after the scan;
    // otherwise a later emission would write into a destroyed list.
    QStringList log;
    QList<QMetaObject::Connection> links{
        QObject::connect(&finder, &UsbDeviceFinder::saveUserSetting,
                         [&](const QString &name, const QVariant &value) {
                             log << QStringLiteral("store %1=%2").arg(name, valueText(value));
                         }),
        QObject::connect(&finder, &UsbDeviceFinder::setProperty,
                         [&](const QString &name, const QVariant &value) {
                             log << QStringLiteral("window %1=%2").arg(name, valueText(value));
                         }),
        QObject::connect(&finder, &UsbDeviceFinder::callFunction,
                         [&](const QString &name) { log << QStringLiteral("call ") + name; }),
        QObject::connect(&finder, &UsbDeviceFinder::callFunctionWithParam,
                         [&](const QString &name) { log << QStringLiteral("call1 ") + name; }),
        QObject::connect(&finder, &UsbDeviceFinder::callFunctionWithTwoParams,
                         [&](const QString &name) { log << QStringLiteral("call2 ") + name; }),
        QObject::connect(&finder, &UsbDeviceFinder::interruptSync,
                         [&] { log << QStringLiteral("interruptSync"); }),
    };
    scan();
    for (const auto &link : links)
        QObject::disconnect(link);
    return log;
}

// Each scan begins with these three writes, all as strings, before any box is looked for.
const QStringList resetLog{"store device_found=QString:0",
                           "store device_path=QString:", "store available_space=QString:0"};
// A miss ends in this order: the connect screen, the interruption of a running synchronisation,
// then syncStop.
const QStringList missingLog{"call connectDeviceFeedback", "interruptSync", "call syncStop"};

// The free space goes out as a qlonglong to both store and window. For example,
// foundLog("/media/box", 5000000000) yields "store available_space=qlonglong:5000000000" and
// "window availableSpace=qlonglong:5000000000".
QStringList foundLog(const QString &root, qint64 free)
{
    const QString bytes = QStringLiteral("qlonglong:%1").arg(free);
    return {"store device_found=QString:1", "store device_path=QString:" + root,
            "store available_space=" + bytes, "window availableSpace=" + bytes};
}

} // namespace

class TestUsbDeviceFinder : public QObject
{
    Q_OBJECT
private slots:
    void scan_data();
    void scan();
    void watch_data();
    void watch();
    void watcherWithoutAMountTableLooksEverySecond();
};

void TestUsbDeviceFinder::scan_data()
{
    // Scans run one after the other on the same finder; the log and the store
    // are checked after the last one.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QList<Volumes>>("scans");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<QStringList>("expectedStore");

    // Five billion does not fit in 32 bits, so any narrowing would show up in the log or the
    // store.
    const qint64 big = Q_INT64_C(5000000000); // beyond 32 bits
    const Volumes others{volume("", "/", 100), volume("DATA", "/mnt/data", 5)};

    QTest::newRow("no volume") << "ORVA-BOX" << QList<Volumes>{{}} << resetLog + missingLog
                               << QStringList{"0", "", "0"};
    QTest::newRow("other volumes only") << "ORVA-BOX" << QList<Volumes>{others}
                                        << resetLog + missingLog << QStringList{"0", "", "0"};
    QTest::newRow("one box among others")
        << "ORVA-BOX"
        << QList<Volumes>{{others.at(0), volume("ORVA-BOX", "/media/box", big), others.at(1)}}
        << resetLog + foundLog("/media/box", big) << QStringList{"1", "/media/box", "5000000000"};
    // Each matching volume gives its own found block in list order, so the second one is what the
    // store holds at the end.
    QTest::newRow("two boxes, last wins")
        << "ORVA-BOX"
        << QList<Volumes>{{volume("ORVA-BOX", "/media/a", 10), others.at(1),
                           volume("ORVA-BOX", "/media/b", 20)}}
        << resetLog + foundLog("/media/a", 10) + foundLog("/media/b", 20)
        << QStringList{"1", "/media/b", "20"};
    QTest::newRow("label differs in case")
        << "ORVA-BOX" << QList<Volumes>{{volume("orva-box", "/media/x", 10)}}
        << resetLog + missingLog << QStringList{"0", "", "0"};
    QTest::newRow("label with trailing blank")
        << "ORVA-BOX" << QList<Volumes>{{volume("ORVA-BOX ", "/media/x", 10)}}
        << resetLog + missingLog << QStringList{"0", "", "0"};
    QTest::newRow("label is a prefix")
        << "ORVA-BOX"
        << QList<Volumes>{{volume("ORVA-BOX2", "/media/x", 10), volume("ORVA", "/media/y", 10)}}
        << resetLog + missingLog << QStringList{"0", "", "0"};
    // log is overwritten on each pass, so only the last scan's output is compared; the first
    // scan's find of the box is not in the expected list.
    QTest::newRow("box gone on the next scan")
        << "ORVA-BOX" << QList<Volumes>{{volume("ORVA-BOX", "/media/box", 10)}, others}
        << resetLog + missingLog << QStringList{"0", "", "0"};
    QTest::newRow("box back on the next scan")
        << "ORVA-BOX" << QList<Volumes>{{}, {volume("ORVA-BOX", "E:/", 0)}}
        << resetLog + foundLog("E:/", 0) << QStringList{"1", "E:/", "0"};
    // An empty label must not match a volume whose label is also empty.
    QTest::newRow("unset label takes no unlabelled volume")
        << "" << QList<Volumes>{{volume("", "/", 100)}} << resetLog + missingLog
        << QStringList{"0", "", "0"};
}

void TestUsbDeviceFinder::scan()
{
    QFETCH(QString, label);
    QFETCH(QList<Volumes>, scans);
    QFETCH(QStringList, expectedLog);
    QFETCH(QStringList, expectedStore);

    UserSettings store;
    UsbDeviceFinder finder;
    store.connectController(&finder);
    finder.setDeviceLabel(label);

    Volumes current;
    // The source returns current as it stands at each call, and the loop reassigns it before each
    // scan.
    finder.setVolumeSource([&current] { return current; });
    QStringList log;
    for (const Volumes &volumes : scans) {
        current = volumes;
        log = recordScan(finder, [&] { finder.findBox(); });
    }
    QCOMPARE(log, expectedLog);

    // "device_path" is an empty string after a miss, not a missing entry.
    const QStringList keys{"device_found", "device_path", "available_space"};
    QStringList stored;
    for (const QString &key : keys) {
        const QVariant value = store.getUserSetting(key);
        // An invalid value would mean the key was never written; after a miss all three keys still
        // hold values.
        QVERIFY2(value.isValid(), qPrintable(key));
        stored << value.toString();
    }
    QCOMPARE(stored, expectedStore);
}

void TestUsbDeviceFinder::watch_data()
{
    // Steps "<what> <boxes>": the boxes mounted at that moment (root paths,
    // comma-separated, "-" for none; a volume of another label is always
    // there too) and what happens: "scan" (a box search, as at start-up),
    // "change" (the watcher saw the volumes change), "start" and "end" (a
    // synchronisation run). Expected: what each step made the finder say.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    const QString found = QStringLiteral("found %1");
    // The expected text for a miss is the joined sequence of what the handlers below record.
    const QString missing = QStringLiteral("connect, interrupt, syncStop, missing");
    QTest::newRow("nothing before the first search")
        << QStringList{"change /m/a", "change -", "scan /m/a"}
        << QStringList{"", "", found.arg("/m/a")};
    QTest::newRow("plugged while the connect screen shows")
        << QStringList{"scan -", "change /m/a"}
        << QStringList{missing, "close, " + found.arg("/m/a")};
    QTest::newRow("pulled while idle")
        << QStringList{"scan /m/a", "change -"} << QStringList{found.arg("/m/a"), missing};
    QTest::newRow("changes that leave the box as it was")
        << QStringList{"scan /m/a", "change /m/a", "scan -", "change -"}
        << QStringList{found.arg("/m/a"), "", missing, ""};
    QTest::newRow("same box re-plugged")
        << QStringList{"scan /m/a", "change -", "change /m/a"}
        << QStringList{found.arg("/m/a"), missing, "close, " + found.arg("/m/a")};
    // Found is reported only when the recorded root changes. After /m/a, the list /m/b,/m/a ends
    // with /m/a, so that step says nothing.
    QTest::newRow("several boxes: the last listed is recorded, quietly")
        << QStringList{"scan /m/a", "change /m/a,/m/b", "change /m/a", "change /m/b,/m/a",
                       "change -"}
        << QStringList{found.arg("/m/a"), found.arg("/m/b"), found.arg("/m/a"), "", missing};
    // A box pulled during a run is left to the run; the connect screen and the missing signal come
    // only at syncEnded.
    QTest::newRow("pulled during a run: left to the run, then the connect screen")
        << QStringList{"scan /m/a", "start /m/a", "change -", "end -"}
        << QStringList{found.arg("/m/a"), "", "", missing};
    QTest::newRow("a run that ends with the box in place scans it again")
        << QStringList{"scan /m/a", "start /m/a", "end /m/a"}
        << QStringList{found.arg("/m/a"), "", found.arg("/m/a")};
    QTest::newRow("plugged during a run that found no box")
        << QStringList{"scan -", "start -", "change /m/a", "end /m/a"}
        << QStringList{missing, "", "", "close, " + found.arg("/m/a")};
    QTest::newRow("a run that found no box ends quietly")
        << QStringList{"scan -", "start -", "end -"} << QStringList{missing, "", ""};
}

void TestUsbDeviceFinder::watch()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    UserSettings store;
    UsbDeviceFinder finder;
    store.connectController(&finder);
    finder.setDeviceLabel(QStringLiteral("ORVA-BOX"));
    Volumes current;
    finder.setVolumeSource([&current] { return current; });

    QStringList said;
    // The two screen calls are shortened; any other name, such as syncStop, is recorded as it is.
    connect(&finder, &UsbDeviceFinder::callFunction, [&said](const QString &name) {
        said << (name == QLatin1String("connectDeviceFeedback")    ? QStringLiteral("connect")
                     : name == QLatin1String("closeConnectDevice") ? QStringLiteral("close")
                                                                   : name);
    });
    connect(&finder, &UsbDeviceFinder::interruptSync, [&said] { said << "interrupt"; });
    // The path is read from the store when the signal fires, so the finder must have written
    // device_path before it emits boxFound.
    connect(&finder, &UsbDeviceFinder::boxFound,
            [&] { said << "found " + store.getUserSetting("device_path").toString(); });
    connect(&finder, &UsbDeviceFinder::boxMissing, [&said] { said << "missing"; });

    QStringList seen;
    for (const QString &step : steps) {
        const QStringList parts = step.split(' ');
        // Each step rebuilds the list from scratch: the DATA volume first, then one box per root
        // in the listed order.
        current = {volume("DATA", "/mnt/data", 5)};
        if (parts.at(1) != "-") {
            for (const QString &root : parts.at(1).split(','))
                current.append(volume("ORVA-BOX", root, 1000));
        }
        // Cleared for every step, so a step that says nothing joins to an empty string.
        said.clear();
        const QString &what = parts.at(0);
        if (what == "scan")
            finder.findBox();
        else if (what == "change")
            finder.volumesChanged();
        else if (what == "start")
            finder.syncStarted();
        else if (what == "end")
            finder.syncEnded();
        else
            QFAIL(qPrintable(step));
        seen << said.join(", ");
    }
    QCOMPARE(seen, expected);
}

// Where the mount table cannot be watched, the volumes are looked at on a
// timer instead; stopping ends it.
void TestUsbDeviceFinder::watcherWithoutAMountTableLooksEverySecond()
{
    BoxWatcher watcher;
    // A path that does not exist forces the watcher onto its timer.
    watcher.setMountTable(QStringLiteral("/nonexistent/mountinfo"));
    QSignalSpy changes(&watcher, &BoxWatcher::volumesChanged);
    watcher.start();
    QVERIFY(!watcher.watchesMountTable());
    // Two signals, each within 5 s, show that the looking repeats rather than firing once.
    QVERIFY(changes.wait(5000));
    QVERIFY(changes.wait(5000));
    watcher.stop();
    // Clearing is not strictly needed for wait, but it keeps the spy's count to what comes after
    // stop; no signal may then arrive within 1.5 s.
    changes.clear();
    QVERIFY(!changes.wait(1500));
}

QTEST_GUILESS_MAIN(TestUsbDeviceFinder)
#include "tst_usbdevicefinder.moc"
