// Detection of a real, loop-mounted volume through the system's volume list.
#include "app/UserSettings.h"
#include "checks/BoxWatcher.h"
#include "checks/UsbDeviceFinder.h"
#include "tests/support/TestBox.h"
#include "tests/support/TimingTest.h"

#include <QElapsedTimer>
#include <QStorageInfo>
#include <QtTest>

class TestBoxDetection : public QObject
{
    Q_OBJECT
private slots:
    void plugAndUnplug_data();
    void plugAndUnplug();
    void noticedWithoutAClick();
};

void TestBoxDetection::plugAndUnplug_data()
{
    QTest::addColumn<QString>("volumeLabel");
    QTest::addColumn<bool>("isBox");

    QTest::newRow("box") << "ORVA-BOX" << true;
    QTest::newRow("label in lower case") << "orva-box" << false;
}

void TestBoxDetection::plugAndUnplug()
{
    QFETCH(QString, volumeLabel);
    QFETCH(bool, isBox);

    TestBox box;
    QVERIFY2(box.create(volumeLabel, 64), qPrintable(box.errorString()));

    UserSettings store;
    UsbDeviceFinder finder;
    store.connectController(&finder);
    finder.setDeviceLabel(QStringLiteral("ORVA-BOX"));
    QSignalSpy interrupted(&finder, &UsbDeviceFinder::interruptSync);

    finder.findBox();
    if (isBox) {
        QCOMPARE(store.getUserSetting("device_found").toString(), QStringLiteral("1"));
        QCOMPARE(store.getUserSetting("device_path").toString(), box.rootPath());
        const QVariant space = store.getUserSetting("available_space");
        QCOMPARE(space.userType(), int(QMetaType::LongLong));
        // Some of a fresh 64 MiB volume is free; never more than its size.
        QVERIFY2(space.toLongLong() > 16 * 1024 * 1024, qPrintable(space.toString()));
        QVERIFY2(space.toLongLong() <= 64 * 1024 * 1024, qPrintable(space.toString()));
        QCOMPARE(interrupted.count(), 0);
    } else {
        QCOMPARE(store.getUserSetting("device_found").toString(), QStringLiteral("0"));
        QCOMPARE(interrupted.count(), 1);
    }

    // Unplugged: the next scan forgets it.
    QVERIFY2(box.unmount(), qPrintable(box.errorString()));
    finder.findBox();
    QCOMPARE(store.getUserSetting("device_found").toString(), QStringLiteral("0"));
    QCOMPARE(store.getUserSetting("device_path").toString(), QString());
    QCOMPARE(store.getUserSetting("available_space").toString(), QStringLiteral("0"));
    QCOMPARE(interrupted.count(), isBox ? 1 : 2);
}

// The watcher joined to the finder as the program joins them: plugging a real
// volume in and pulling it out is noticed within about a second, with no
// scan asked for, and nothing stirs while the mount table stays as it is.
void TestBoxDetection::noticedWithoutAClick()
{
    FABLEMOOR_TIMING_TEST();
    UserSettings store;
    UsbDeviceFinder finder;
    store.connectController(&finder);
    finder.setDeviceLabel(QStringLiteral("ORVA-BOX"));
    BoxWatcher watcher;
    connect(&watcher, &BoxWatcher::volumesChanged, &finder, &UsbDeviceFinder::volumesChanged);
    watcher.start();
    QVERIFY(watcher.watchesMountTable());
    QSignalSpy changes(&watcher, &BoxWatcher::volumesChanged);
    QSignalSpy found(&finder, &UsbDeviceFinder::boxFound);
    QSignalSpy missing(&finder, &UsbDeviceFinder::boxMissing);

    finder.findBox();
    QCOMPARE(missing.count(), 1);

    // Idle: not one wake-up.
    QVERIFY(!changes.wait(1200));

    TestBox box;
    QVERIFY2(box.create(QStringLiteral("ORVA-BOX"), 16), qPrintable(box.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, 3000);
    QCOMPARE(store.getUserSetting("device_path").toString(), box.rootPath());

    // The change settles and the watcher falls quiet again: 1.2 s without a
    // wake-up, within 10 s.
    QElapsedTimer settling;
    settling.start();
    while (changes.wait(1200))
        QVERIFY2(settling.elapsed() < 10000, "the watcher never falls quiet");
    QCOMPARE(found.count(), 1);

    QVERIFY2(box.unmount(), qPrintable(box.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(missing.count(), 2, 3000);
    QCOMPARE(store.getUserSetting("device_found").toString(), QStringLiteral("0"));

    // The same box plugged in again.
    QVERIFY2(box.remount(), qPrintable(box.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 2, 3000);
}

QTEST_GUILESS_MAIN(TestBoxDetection)
#include "tst_boxdetection.moc"
