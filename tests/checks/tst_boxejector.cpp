// Ejecting a real, loop-mounted box through a stand-in udisks2
// (python3-dbusmock, tools/standin/udisks2_template.py) on a private bus that
// the program takes for the system bus.
#include "app/UserSettings.h"
#include "checks/BoxEjector.h"
#include "tests/support/BridgeRecorder.h"
#include "tests/support/TestBox.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A non-empty FABLEMOOR_SOURCE_DIR takes precedence over the compiled-in path; the result locates
// the udisks2 template in startUDisks.
QString sourceDir()
{
    const QString env = qEnvironmentVariable("FABLEMOOR_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(FABLEMOOR_DEFAULT_SOURCE_DIR) : env;
}

// What a drive left powered on keeps: its loop device and links, which the
// test box cannot release once the mount is gone.
void release(const QString &device)
{
    // An empty device name, as blockDeviceOf may give, leaves nothing to release.
    if (device.isEmpty())
        return;
    // The loop device is detached, then any by-label or by-uuid link whose target is exactly that
    // device string is deleted, so a later row's box does not meet a stale label link.
    QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), device});
    for (const char *folder : {"/dev/disk/by-label", "/dev/disk/by-uuid"}) {
        QDir dir(QString::fromLatin1(folder));
        for (const QFileInfo &link : dir.entryInfoList(QDir::System | QDir::Files))
            if (link.symLinkTarget() == device)
                QFile::remove(link.filePath());
    }
}

// Matches the root path exactly, as a string, against every mounted volume.
bool mounted(const QString &root)
{
    for (const QStorageInfo &info : QStorageInfo::mountedVolumes())
        if (info.rootPath() == root)
            return true;
    return false;
}

} // namespace

class TestBoxEjector : public QObject
{
    Q_OBJECT

    QProcess m_bus;
    QProcess m_udisks;
    QTemporaryDir m_tmp;

    // The last value the ejector gave the window for a property.
    static QVariant last(const BridgeRecorder &window, const QString &name)
    {
        // Gives the first argument of the most recent call of that name. If the property was never
        // set, it gives an invalid QVariant, which reads as false or as an empty string.
        const QList<BridgeRecorder::Call> calls = window.callsNamed(name);
        return calls.isEmpty() ? QVariant() : calls.last().args.value(0);
    }

    bool startUDisks(const QVariantMap &parameters)
    {
        // dbusmock is run with --system, which reaches the private bus through
        // DBUS_SYSTEM_BUS_ADDRESS set in initTestCase. The parameters go to the template as one
        // compact JSON argument.
        m_udisks.setProgram(QStringLiteral("/usr/bin/python3"));
        m_udisks.setArguments(
            {"-m", "dbusmock", "--system", "--template",
             sourceDir() + "/tools/standin/udisks2_template.py", "--parameters",
             QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(parameters))
                                   .toJson(QJsonDocument::Compact))});
        m_udisks.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_udisks.start();
        if (!m_udisks.waitForStarted())
            return false;
        QDBusConnectionInterface *bus = QDBusConnection::systemBus().interface();
        // Polls every 50 ms for up to 30 s until the service name appears, and gives up early if
        // the process exits. The final check decides the result, so an exited process or a timeout
        // returns false.
        QDeadlineTimer deadline(30000);
        while (!bus->isServiceRegistered(QStringLiteral("org.freedesktop.UDisks2")) &&
               !deadline.hasExpired() && m_udisks.state() == QProcess::Running)
            QTest::qWait(50);
        return bus->isServiceRegistered(QStringLiteral("org.freedesktop.UDisks2"));
    }

    void stopUDisks()
    {
        if (m_udisks.state() == QProcess::NotRunning)
            return;
        // Asks politely first, kills after 10 s, then waits once more so the process is reaped.
        m_udisks.terminate();
        if (!m_udisks.waitForFinished(10000))
            m_udisks.kill();
        m_udisks.waitForFinished();
    }

private slots:
    void initTestCase()
    {
        // A private bus, given to the program as its system bus before it
        // first connects.
        m_bus.setProgram(QStringLiteral("dbus-daemon"));
        // Run with --nofork, the daemon stays a child that terminate can stop. --print-address=1
        // writes the bus address to stdout, which is read as one line below.
        m_bus.setArguments({"--session", "--nofork", "--print-address=1"});
        m_bus.start();
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 30000);
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
        QVERIFY(QDBusConnection::systemBus().isConnected());
    }

    void cleanup() { stopUDisks(); }

    void cleanupTestCase()
    {
        m_bus.terminate();
        m_bus.waitForFinished(10000);
    }

    void eject_data()
    {
        QTest::addColumn<QString>("mode"); // "" : no service on the bus
        QTest::addColumn<bool>("canPowerOff");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("stillMounted");
        QTest::newRow("ejected and powered off")
            << "ok" << true << "done" << QStringList{"Unmount", "PowerOff"} << false;
        QTest::newRow("ejected, the drive cannot power off")
            << "ok" << false << "done" << QStringList{"Unmount"} << false;
        QTest::newRow("a program holds a file on the box")
            << "hold" << true << "busy" << QStringList{"Unmount"} << true;
        QTest::newRow("the service says busy")
            << "busy" << true << "busy" << QStringList{"Unmount"} << true;
        QTest::newRow("the service refuses")
            << "refuse" << true << "refused" << QStringList{"Unmount"} << true;
        // In both of these rows the service is never asked for anything, so no log file is written
        // and the expected calls list is empty.
        QTest::newRow("the service does not know the device")
            << "unknown" << true << "unavailable" << QStringList{} << true;
        QTest::newRow("no service") << "" << true << "unavailable" << QStringList{} << true;
    }

    void eject()
    {
        QFETCH(QString, mode);
        QFETCH(bool, canPowerOff);
        QFETCH(QString, state);
        QFETCH(QStringList, calls);
        QFETCH(bool, stillMounted);

        TestBox box;
        QVERIFY2(box.create(QStringLiteral("ORVA-BOX"), 64), qPrintable(box.errorString()));
        // A millisecond timestamp gives each row its own log file inside the temporary folder.
        const QString log = m_tmp.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()));
        const QString device = BoxEjector::blockDeviceOf(box.rootPath());
        if (!mode.isEmpty()) {
            QVERIFY2(device.startsWith("/dev/loop"), qPrintable(device));
            QVERIFY(startUDisks({{"device", device},
                                 {"mount", box.rootPath()},
                                 {"mode", mode == "hold" ? "ok" : mode},
                                 {"can_power_off", canPowerOff},
                                 {"log", log}}));
        }
        // Held open, the file system cannot be unmounted.
        QFile held(box.rootPath() + "/held.txt");
        if (mode == "hold")
            QVERIFY(held.open(QIODevice::WriteOnly));

        UserSettings store;
        BoxEjector ejector;
        BridgeRecorder window;
        window.attach(&ejector);
        store.connectController(&ejector);
        // The root path is put in the store before boxFound; the window must then have been told
        // the box is ejectable.
        store.saveUserSetting("device_path", box.rootPath());
        ejector.boxFound();
        QCOMPARE(last(window, "boxEjectable").toBool(), true);

        ejector.eject();
        // Waits up to 60 s. If ejectState was never set, last gives an empty string, which already
        // differs from "ejecting"; the wait then ends at once and the comparison below fails.
        QTRY_VERIFY_WITH_TIMEOUT(last(window, "ejectState").toString() != "ejecting", 60000);
        QCOMPARE(last(window, "ejectState").toString(), state);
        QFile record(log);
        const QStringList made = record.open(QIODevice::ReadOnly)
            ? QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts)
            : QStringList();
        QCOMPARE(made, calls);
        QCOMPARE(mounted(box.rootPath()), stillMounted);
        // Not done: it can be asked again.
        QCOMPARE(last(window, "boxEjectable").toBool(), true);
        held.close();
        // Powered off, the loop device is gone with its links.
        QCOMPARE(QFileInfo::exists("/dev/disk/by-label/ORVA-BOX"), !calls.contains("PowerOff"));
        // release runs only once the unmount has succeeded.
        if (!stillMounted)
            release(device);
    }

    // Nothing is asked of the service while a run or a removal writes to
    // the box, or with no box.
    void notWhileTheBoxIsInUse_data()
    {
        QTest::addColumn<QString>("busyWith");
        QTest::newRow("a run") << "run";
        QTest::newRow("a removal") << "removal";
        QTest::newRow("no box") << "none";
    }

    void notWhileTheBoxIsInUse()
    {
        QFETCH(QString, busyWith);
        TestBox box;
        QVERIFY2(box.create(QStringLiteral("ORVA-BOX"), 64), qPrintable(box.errorString()));
        const QString log = m_tmp.filePath("busy-" + busyWith);
        QVERIFY(startUDisks({{"device", BoxEjector::blockDeviceOf(box.rootPath())},
                             {"mount", box.rootPath()},
                             {"mode", "ok"},
                             {"log", log}}));
        UserSettings store;
        BoxEjector ejector;
        BridgeRecorder window;
        window.attach(&ejector);
        store.connectController(&ejector);
        store.saveUserSetting("device_path", box.rootPath());
        // In the "none" row boxFound is never called, so the ejector knows of no box.
        if (busyWith != "none")
            ejector.boxFound();
        if (busyWith == "run")
            ejector.syncStarted();
        else if (busyWith == "removal")
            ejector.removalStarted();
        QCOMPARE(last(window, "boxEjectable").toBool(), false);
        ejector.eject();
        // Half a second allows any asynchronous request to surface; neither an ejectState call nor
        // a log file may appear.
        QTest::qWait(500);
        QVERIFY(window.callsNamed("ejectState").isEmpty());
        QVERIFY(!QFile::exists(log));
        QVERIFY(mounted(box.rootPath()));
        // Once it is over, the box can be ejected.
        if (busyWith == "run")
            ejector.syncEnded();
        else if (busyWith == "removal")
            ejector.removalFinished();
        else
            ejector.boxFound();
        QCOMPARE(last(window, "boxEjectable").toBool(), true);
    }
};

QTEST_GUILESS_MAIN(TestBoxEjector)
#include "tst_boxejector.moc"
