#pragma once

#include <QScopedPointer>
#include <QString>
#include <QTemporaryDir>

// A real story box for tests: an ext4 image, loop-mounted in a temporary
// folder, with the udev-style link /dev/disk/by-label/<label> that makes
// QStorageInfo::name() report the label. Driven through tools/testbox.sh.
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

    bool create(const QString &label = QStringLiteral("ORVA-BOX"), int sizeMiB = 64);
    QString rootPath() const; // the mount point
    QString imagePath() const;
    QString label() const { return m_label; }
    bool isMounted() const { return m_mounted; }
    QString errorString() const { return m_error; }

    bool unmount();  // box unplugged: unmount, detach, remove the link
    bool remount();  // plugged in again at the same folder, files kept
    bool setReadOnly(bool readOnly);

private:
    bool run(const QStringList &args, QString *output = nullptr);

    QScopedPointer<QTemporaryDir> m_dir;
    QString m_label;
    bool m_mounted = false;
    QString m_error;
};
