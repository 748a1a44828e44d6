// The test box: a real labelled volume that QStorageInfo reports like a
// plugged-in stick, and that leaves nothing behind.
#include "tests/support/TestBox.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

QList<QStorageInfo> volumesAt(const QString &root)
{
    QList<QStorageInfo> found;
    const QList<QStorageInfo> all = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &v : all) {
        if (v.rootPath() == root)
            found << v;
    }
    return found;
}

QStringList labelsOfMountedVolumes()
{
    QStringList labels;
    const QList<QStorageInfo> all = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &v : all) {
        if (!v.name().isEmpty())
            labels << v.name();
    }
    return labels;
}

QStringList labelLinks()
{
    return QDir("/dev/disk/by-label")
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

QString deviceOf(const QString &root)
{
    const QList<QStorageInfo> v = volumesAt(root);
    return v.isEmpty() ? QString() : QString::fromLocal8Bit(v.first().device());
}

// Backing file of a loop device, empty once it is detached.
QString loopBackingFile(const QString &device)
{
    QFile f("/sys/block/" + QFileInfo(device).fileName() + "/loop/backing_file");
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(f.readAll()).trimmed();
}

// Per-device writeback settings of the loop device (they outlive the box).
QString bdiSetting(const QString &device, const char *name)
{
    QFile f("/sys/block/" + QFileInfo(device).fileName() + "/bdi/" + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
}

} // namespace

class TestBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportsItsLabel_data();
    void reportsItsLabel();
    void twoBoxesWithTheSameLabel();
    void unplugAndPlugAgainKeepsFiles();
    void readOnlyRefusesWrites();
    void teardownLeavesNothingBehind();
    void slowBoxLimitsItsDeviceOnlyWhilePlugged();
    void flushingBoxMakesEachFlushWait();
    void crashedRunLeavesNoLoopDevice();
    void cleanup();
};

void TestBoxTest::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("needs root");
    // Boxes must not be visible outside this private namespace.
    QVERIFY2(labelLinks().isEmpty(), qPrintable(labelLinks().join(',')));
}

void TestBoxTest::cleanup()
{
    QVERIFY2(labelLinks().isEmpty(), qPrintable("left behind: " + labelLinks().join(',')));
}

void TestBoxTest::reportsItsLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("the box") << "ORVA-BOX";
    QTest::newRow("case differs") << "orva-box";
    QTest::newRow("trailing blank") << "ORVA-BOX ";
    QTest::newRow("inner blank") << "ORVA BOX";
    QTest::newRow("non-ASCII") << QString::fromUtf8("ΟΡΒΑ");
}

void TestBoxTest::reportsItsLabel()
{
    QFETCH(QString, label);
    TestBox box;
    QVERIFY2(box.create(label, 16), qPrintable(box.errorString()));
    QVERIFY(QFileInfo(box.rootPath()).isDir());

    const QList<QStorageInfo> v = volumesAt(box.rootPath());
    QCOMPARE(v.size(), 1);
    QCOMPARE(v.first().name(), label);
    QVERIFY(v.first().isValid() && v.first().isReady());
    QVERIFY(!v.first().isReadOnly());
    QVERIFY(v.first().bytesAvailable() > 8 * 1024 * 1024);
    QVERIFY(v.first().bytesTotal() <= 16 * 1024 * 1024);
    // A fresh box is empty, like a new stick.
    QCOMPARE(QDir(box.rootPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), {});
    QVERIFY(TestFiles::put(box.rootPath() + "/probe.bin", QByteArray(4096, 'x')));
}

void TestBoxTest::twoBoxesWithTheSameLabel()
{
    TestBox first, second, other;
    QVERIFY2(first.create("ORVA-BOX", 16), qPrintable(first.errorString()));
    QVERIFY2(second.create("ORVA-BOX", 16), qPrintable(second.errorString()));
    QVERIFY2(other.create("Orva-Box", 16), qPrintable(other.errorString()));
    QVERIFY(first.rootPath() != second.rootPath());

    QCOMPARE(volumesAt(first.rootPath()).value(0).name(), QString("ORVA-BOX"));
    QCOMPARE(volumesAt(second.rootPath()).value(0).name(), QString("ORVA-BOX"));
    QCOMPARE(volumesAt(other.rootPath()).value(0).name(), QString("Orva-Box"));
    QCOMPARE(labelsOfMountedVolumes().count("ORVA-BOX"), 2);

    // Unplugging one leaves the other reported.
    QVERIFY(first.unmount());
    QVERIFY(volumesAt(first.rootPath()).isEmpty());
    QCOMPARE(labelsOfMountedVolumes().count("ORVA-BOX"), 1);
    QCOMPARE(volumesAt(second.rootPath()).value(0).name(), QString("ORVA-BOX"));
    // ...and plugging it in again makes two once more.
    QVERIFY(first.remount());
    QCOMPARE(labelsOfMountedVolumes().count("ORVA-BOX"), 2);
}

void TestBoxTest::unplugAndPlugAgainKeepsFiles()
{
    TestBox box;
    QVERIFY2(box.create(), qPrintable(box.errorString()));
    const QString dir = box.rootPath() + "/STORIES/C01";
    QVERIFY(QDir().mkpath(dir));
    const QByteArray bytes(300000, '\x5a');
    QVERIFY(TestFiles::put(dir + "/S001.SMP", bytes));
    const QString device = deviceOf(box.rootPath());
    QVERIFY(device.startsWith("/dev/loop"));

    QVERIFY(box.unmount());
    QVERIFY(!box.isMounted());
    QVERIFY(volumesAt(box.rootPath()).isEmpty());
    QVERIFY(!labelsOfMountedVolumes().contains("ORVA-BOX"));
    QVERIFY(!QFileInfo::exists(dir + "/S001.SMP"));
    QCOMPARE(labelLinks(), {});
    QVERIFY(loopBackingFile(device) != box.imagePath());
    QVERIFY(box.unmount()); // unplugging twice is harmless

    QVERIFY(box.remount());
    QCOMPARE(volumesAt(box.rootPath()).value(0).name(), QString("ORVA-BOX"));
    QFile f(dir + "/S001.SMP");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

void TestBoxTest::readOnlyRefusesWrites()
{
    TestBox box;
    QVERIFY2(box.create(), qPrintable(box.errorString()));
    QVERIFY(TestFiles::put(box.rootPath() + "/kept.SMP", "old"));

    QVERIFY(box.setReadOnly(true));
    QVERIFY(volumesAt(box.rootPath()).value(0).isReadOnly());
    QVERIFY(!TestFiles::put(box.rootPath() + "/new.SMP", "new"));
    QVERIFY(!QFile(box.rootPath() + "/kept.SMP").open(QIODevice::WriteOnly));
    QVERIFY(!QFileInfo::exists(box.rootPath() + "/new.SMP"));

    QVERIFY(box.setReadOnly(false));
    QVERIFY(!volumesAt(box.rootPath()).value(0).isReadOnly());
    QVERIFY(TestFiles::put(box.rootPath() + "/new.SMP", "new"));
}

void TestBoxTest::teardownLeavesNothingBehind()
{
    QString rootA, rootB, deviceA, deviceB, imageA, imageB;
    QFile held; // a file still open on the box when it goes
    {
        TestBox a, b;
        QVERIFY(a.create("ORVA-BOX", 16));
        QVERIFY(b.create("ORVA-BOX", 16));
        rootA = a.rootPath();
        rootB = b.rootPath();
        imageA = a.imagePath();
        imageB = b.imagePath();
        deviceA = deviceOf(rootA);
        deviceB = deviceOf(rootB);
        QCOMPARE(loopBackingFile(deviceA), imageA);
        QCOMPARE(labelLinks().size(), 2);
        held.setFileName(rootB + "/open.SMP");
        QVERIFY(held.open(QIODevice::WriteOnly));
        QCOMPARE(held.write("partial"), qint64(7));
    }
    QVERIFY(volumesAt(rootA).isEmpty());
    QVERIFY(volumesAt(rootB).isEmpty());
    QCOMPARE(labelLinks(), {});
    // (A box of a test running beside this one may take the device at once.)
    QVERIFY(loopBackingFile(deviceA) != imageA);
    QVERIFY(!QFileInfo::exists(rootA));
    QVERIFY(!QFileInfo::exists(imageA));
    // The busy box was detached at once and lets go of its loop device as
    // soon as the last file closes.
    held.close();
    QTRY_VERIFY(loopBackingFile(deviceB) != imageB);
}

void TestBoxTest::flushingBoxMakesEachFlushWait()
{
    // What the writer's grouped flushes are measured against: a flush that
    // costs what a stick's does, and is counted.
    TestBox box;
    box.setFlushDelay(50);
    QVERIFY2(box.create("ORVA-BOX", 32, TestBox::Ext4), qPrintable(box.errorString()));
    const auto flushes = [&box] {
        QFile counter(box.imagePath() + ".flushes");
        return counter.open(QIODevice::ReadOnly)
            ? counter.readAll().split(' ').value(0).trimmed().toInt()
            : -1;
    };
    const int before = flushes();
    QVERIFY(before >= 0);
    QElapsedTimer took;
    took.start();
    const int fd = ::open(QFile::encodeName(box.rootPath() + "/flushed.bin").constData(),
                          O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    const QByteArray bytes(4096, 'f');
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    QCOMPARE(::fsync(fd), 0);
    ::close(fd);
    // A lower bound only: every flush waits at least its delay.
    QVERIFY2(took.elapsed() >= 50, qPrintable(QString::number(took.elapsed())));
    QVERIFY2(flushes() > before, qPrintable(QString::number(flushes())));
    // Plugged in again, its files and its delay stay.
    QVERIFY(box.unmount());
    QVERIFY(box.remount());
    QCOMPARE(TestFiles::readAll(box.rootPath() + "/flushed.bin"), bytes);
}

void TestBoxTest::slowBoxLimitsItsDeviceOnlyWhilePlugged()
{
    // Without a dirty-page limit a slow box takes a whole run into memory
    // and its rate never applies; the limit must not stay on the loop
    // device for the next box that gets it.
    QString device;
    {
        TestBox slow;
        QVERIFY2(slow.create("ORVA-BOX", 16, TestBox::Fat, 50), qPrintable(slow.errorString()));
        device = slow.device();
        QCOMPARE(bdiSetting(device, "strict_limit"), QStringLiteral("1"));
        // The kernel keeps the limit as a share of the machine's dirty limit,
        // so the bytes read back follow free memory; the default is GiBs.
        QVERIFY2(bdiSetting(device, "max_bytes").toLongLong() < qint64(64) << 20,
                 qPrintable(bdiSetting(device, "max_bytes")));
        QVERIFY(slow.unmount());
        QCOMPARE(bdiSetting(device, "strict_limit"), QStringLiteral("0"));
        QCOMPARE(bdiSetting(device, "max_ratio"), QStringLiteral("100"));
    }
    TestBox plain;
    QVERIFY2(plain.create("ORVA-BOX", 16), qPrintable(plain.errorString()));
    QCOMPARE(bdiSetting(plain.device(), "strict_limit"), QStringLiteral("0"));
}

void TestBoxTest::crashedRunLeavesNoLoopDevice()
{
    // A run killed with the box still plugged in: its namespace goes, and
    // the loop device must go with it.
    QTemporaryDir dir;
    const QString image = dir.path() + "/box.img";
    const QString tools = qEnvironmentVariable("FABLEMOOR_SOURCE_DIR") + "/tools";
    QProcess run;
    run.start(tools + "/in-private-mounts.sh",
              {"bash", "-c",
               "\"$0\" plug --image \"$1\" --mount \"$2\" --size 16 --fresh >/dev/null"
               " && test -L /dev/disk/by-label/ORVA-BOX && kill -9 $$",
               tools + "/testbox.sh", image, dir.path() + "/mnt"});
    QVERIFY(run.waitForFinished(120000));
    QCOMPARE(run.exitStatus(), QProcess::CrashExit); // got as far as the kill
    QVERIFY(QFileInfo::exists(image));

    auto loopsOf = [&image] {
        QStringList loops;
        const QStringList all = QDir("/sys/block").entryList({"loop*"}, QDir::Dirs | QDir::System);
        for (const QString &name : all) {
            if (loopBackingFile("/dev/" + name) == image)
                loops << name;
        }
        return loops;
    };
    QTRY_COMPARE(loopsOf(), QStringList());
    QCOMPARE(labelLinks(), {});
}

QTEST_GUILESS_MAIN(TestBoxTest)
#include "tst_testbox.moc"
