#include "MountedVolume.h"
#include "UsbDeviceFinder.h"
#include "UserSettings.h"

#include <QtTest>

Q_DECLARE_METATYPE(MountedVolume)

namespace {

using Volumes = QList<MountedVolume>;

MountedVolume volume(const QString &label, const QString &root, qint64 free)
{
    return MountedVolume{label, root, free};
}

QString valueText(const QVariant &v)
{
    return QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString();
}

// Everything the finder says, in one ordered log: store writes, window calls
// and the interruption of a running synchronisation.
QStringList recordScan(UsbDeviceFinder &finder, const std::function<void()> &scan)
{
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

const QStringList resetLog{"store device_found=QString:0", "store device_path=QString:",
                           "store available_space=QString:0"};
const QStringList missingLog{"call connectDeviceFeedback", "interruptSync", "call syncStop"};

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
};

void TestUsbDeviceFinder::scan_data()
{
    // Scans run one after the other on the same finder; the log and the store
    // are checked after the last one.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QList<Volumes>>("scans");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<QStringList>("expectedStore");

    const qint64 big = Q_INT64_C(5000000000); // beyond 32 bits
    const Volumes others{volume("", "/", 100), volume("DATA", "/mnt/data", 5)};

    QTest::newRow("no volume") << "ORVA-BOX" << QList<Volumes>{{}} << resetLog + missingLog
                               << QStringList{"0", "", "0"};
    QTest::newRow("other volumes only")
        << "ORVA-BOX" << QList<Volumes>{others} << resetLog + missingLog
        << QStringList{"0", "", "0"};
    QTest::newRow("one box among others")
        << "ORVA-BOX"
        << QList<Volumes>{{others.at(0), volume("ORVA-BOX", "/media/box", big), others.at(1)}}
        << resetLog + foundLog("/media/box", big)
        << QStringList{"1", "/media/box", "5000000000"};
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
        << "ORVA-BOX" << QList<Volumes>{{volume("ORVA-BOX2", "/media/x", 10),
                                         volume("ORVA", "/media/y", 10)}}
        << resetLog + missingLog << QStringList{"0", "", "0"};
    QTest::newRow("box gone on the next scan")
        << "ORVA-BOX" << QList<Volumes>{{volume("ORVA-BOX", "/media/box", 10)}, others}
        << resetLog + missingLog << QStringList{"0", "", "0"};
    QTest::newRow("box back on the next scan")
        << "ORVA-BOX" << QList<Volumes>{{}, {volume("ORVA-BOX", "E:/", 0)}}
        << resetLog + foundLog("E:/", 0) << QStringList{"1", "E:/", "0"};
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
        QVERIFY2(value.isValid(), qPrintable(key));
        stored << value.toString();
    }
    QCOMPARE(stored, expectedStore);
}

QTEST_GUILESS_MAIN(TestUsbDeviceFinder)
#include "tst_usbdevicefinder.moc"
