// Detection of a real, loop-mounted volume through the system's volume list.
#include "TestBox.h"
#include "UsbDeviceFinder.h"
#include "UserSettings.h"

#include <QStorageInfo>
#include <QtTest>

class TestBoxDetection : public QObject
{
    Q_OBJECT
private slots:
    void plugAndUnplug_data();
    void plugAndUnplug();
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

QTEST_GUILESS_MAIN(TestBoxDetection)
#include "tst_boxdetection.moc"
