/*
 * Drives tools/testbox.sh from the source folder to make, mount, take out and replace a disk image
 * for a test box. Every action goes through run(), which keeps the script's error text in m_error.
 * create() makes a temporary folder holding the image and the mnt mount point, and the later calls
 * reuse it. m_mounted records whether the last plug or take-out succeeded.
 */
#include "tests/support/TestBox.h"

#include "tests/support/StandIn.h"

#include <QDir>
#include <QProcess>
#include <QtDebug>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TestBox::TestBox() = default;

TestBox::~TestBox()
{
    // A box that is not mounted is left to m_dir's QTemporaryDir to remove as usual.
    if (m_mounted && !unmount()) {
        // Never delete through a mount point that is still there.
        if (m_dir)
            m_dir->setAutoRemove(false);
        qWarning("TestBox: could not tear down %s: %s", qPrintable(rootPath()),
                 qPrintable(m_error));
    }
}

bool TestBox::run(const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(StandIn::sourceDir() + "/tools/testbox.sh", args);
    // The script gets 120000 ms; on a timeout it is killed and reaped before the error is set, so
    // no child outlives the call.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        m_error = "tools/testbox.sh did not finish: " + args.join(' ');
        return false;
    }
    // Standard error is read even when output is null, because it becomes the error message on
    // failure.
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = err.isEmpty() ? "tools/testbox.sh " + args.join(' ') + " failed" : err;
        qWarning("TestBox: %s", qPrintable(m_error));
        return false;
    }
    return true;
}

bool TestBox::create(const QString &label, int sizeMiB, FileSystem fs, double speedMBps)
{
    if (m_mounted && !unmount())
        return false;
    m_dir.reset(new QTemporaryDir(QDir::tempPath() + "/fablemoor-box-XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = "cannot make a temporary folder";
        return false;
    }
    m_label = label;
    m_fs = fs;
    m_speed = speedMBps;
    QStringList args = {"plug",    "--image",  imagePath(),
                        "--mount", rootPath(), "--label",
                        label,     "--size",   QString::number(sizeMiB),
                        "--fresh", "--fs",     fs == Fat ? "fat" : "ext4"};
    if (speedMBps > 0)
        args << "--speed" << QString::number(speedMBps);
    if (m_flushMs > 0)
        args << "--flush-ms" << QString::number(m_flushMs);
    if (!run(args))
        return false;
    m_mounted = true;
    return true;
}

QString TestBox::rootPath() const
{
    return m_dir ? m_dir->path() + "/mnt" : QString();
}

QString TestBox::imagePath() const
{
    // After n swaps the image is boxN.img (box1.img after the first), so the new image does not
    // overwrite the old file.
    return m_dir ? m_dir->path() +
            (m_swaps ? QStringLiteral("/box%1.img").arg(m_swaps) : QStringLiteral("/box.img"))
                 : QString();
}

QString TestBox::device()
{
    QString out;
    if (!m_mounted || !run({"status", "--mount", rootPath()}, &out))
        return QString();
    // The loop device is the first space-separated word of the status output.
    return out.section(' ', 0, 0);
}

bool TestBox::swap()
{
    const QString node = device();
    if (node.isEmpty())
        return false;
    // The device goes back and is taken again for another image: meanwhile
    // no other box may take it (tools/testbox/common.sh, LOOP_LOCK).
    const int lock = ::open("/dev/loop-control", O_RDONLY | O_CLOEXEC);
    // The exclusive lock is held from before the unmount until the new plug returns, and the
    // descriptor is closed on every path.
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        m_error = QStringLiteral("cannot lock /dev/loop-control");
        if (lock >= 0)
            ::close(lock);
        return false;
    }
    bool plugged = false;
    if (unmount()) {
        ++m_swaps;
        // The replacement is always a fresh 64 MiB FAT image on the same device node; the speed
        // and flush delay are not passed on.
        plugged = run({"plug", "--image", imagePath(), "--mount", rootPath(), "--label", m_label,
                       "--size", "64", "--fresh", "--fs", "fat", "--device", node});
    }
    ::close(lock);
    // unmount() has already cleared m_mounted, so a failed plug here leaves the box reported as
    // out.
    if (plugged)
        m_mounted = true;
    return plugged;
}

bool TestBox::unmount()
{
    return takeOut("unplug");
}

bool TestBox::pull()
{
    return takeOut("pull");
}

bool TestBox::takeOut(const char *command)
{
    if (!m_dir)
        return false;
    if (!run({QString::fromLatin1(command), "--mount", rootPath()}))
        return false;
    m_mounted = false;
    return true;
}

bool TestBox::remount()
{
    if (!m_dir)
        return false;
    // Unlike create(), no --fresh, label or size is passed, so the existing image is plugged back
    // as it is.
    QStringList args = {"plug", "--image", imagePath(), "--mount", rootPath()};
    if (m_speed > 0)
        args << "--speed" << QString::number(m_speed);
    if (m_flushMs > 0)
        args << "--flush-ms" << QString::number(m_flushMs);
    if (!run(args))
        return false;
    m_mounted = true;
    return true;
}

bool TestBox::setReadOnly(bool readOnly)
{
    if (!m_mounted)
        return false;
    return run({"readonly", "--mount", rootPath(), readOnly ? "on" : "off"});
}
