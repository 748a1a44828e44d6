#pragma once

#include <QScopedPointer>
#include <QString>
#include <QTemporaryDir>

// A real story box for tests: a FAT16 (or ext4) image on a loop device,
// mounted in a temporary folder, with the udev-style link
// /dev/disk/by-label/<label> that makes QStorageInfo::name() report the
// label. FAT is mounted through FUSE (fusefat), ext4 by the kernel. Driven
// through tools/testbox.sh.
//
// Needs root and a private mount namespace with its own /dev/disk (tests
// registered with BOX get both). Several boxes may carry the same label:
// each gets a link name of its own that decodes to that label.
class TestBox
{
public:
    TestBox();
    ~TestBox(); // unmounts, detaches and unlinks whatever is still there

    TestBox(const TestBox &) = delete;
    TestBox &operator=(const TestBox &) = delete;

    enum FileSystem { Fat, Ext4 };

    // speedMBps > 0 (FAT only): reads and writes of the device are limited
    // to that many megabytes per second, as on a USB stick.
    bool create(const QString &label = QStringLiteral("ORVA-BOX"), int sizeMiB = 64,
                FileSystem fs = Fat, double speedMBps = 0);
    // Before create() (ext4 only): every flush of the device waits that
    // long, as a stick's does; IMG.flushes counts them.
    void setFlushDelay(int ms) { m_flushMs = ms; }
    FileSystem fileSystem() const { return m_fs; }
    QString rootPath() const; // the mount point
    QString imagePath() const;
    QString label() const { return m_label; }
    bool isMounted() const { return m_mounted; }
    QString errorString() const { return m_error; }

    bool unmount(); // box unplugged: unmount, detach, remove the link
    // Pulled out without warning: files open on a FAT box fail at once,
    // then as unmount().
    bool pull();
    bool remount(); // plugged in again at the same folder, files kept
    // Another box (a new FAT image, same label) in place of this one: at the
    // same folder, through the same loop device.
    bool swap();
    // The loop device the box is mounted through.
    QString device();
    bool setReadOnly(bool readOnly);

private:
    bool run(const QStringList &args, QString *output = nullptr);
    // Takes the box out with the test-box command's "unplug" or "pull".
    bool takeOut(const char *command);

    QScopedPointer<QTemporaryDir> m_dir;
    QString m_label;
    FileSystem m_fs = Fat;
    double m_speed = 0;
    int m_flushMs = 0;
    int m_swaps = 0;
    bool m_mounted = false;
    QString m_error;
};
