#pragma once

#include "core/WindowController.h"

#include <QString>

class QDBusPendingCall;

// Ejects the box as a file manager does: asks the desktop's storage service
// (udisks2, on the system bus) to unmount the box's file system and to power
// off its drive. The window sees two root properties: boxEjectable (a box is
// there and no run or removal is under way) and ejectState: "" (nothing
// asked), "ejecting", "done" (it can be unplugged), "busy" (a program holds
// a file on it), "refused" (the service said no) or "unavailable" (no
// service: every file written was flushed, so unplugging is safe anyway).
//
// Every call is asynchronous; the window keeps drawing while the box's
// driver writes back what it holds.
class BoxEjector : public WindowController
{
    Q_OBJECT
public:
    explicit BoxEjector(QObject *parent = nullptr);

    Q_INVOKABLE void eject();

    // The block device that a mount point's file system lives on, from the
    // mount table ("" when it is not a device under /dev).
    static QString blockDeviceOf(const QString &rootPath);

public slots:
    void boxFound();
    void boxMissing();
    void syncStarted();
    void syncEnded();
    void removalStarted();
    void removalFinished();

private:
    void resolved(QDBusPendingCall call);
    void unmounted(QDBusPendingCall call, const QString &blockObject);
    void driveKnown(QDBusPendingCall call);
    void canPowerOffKnown(QDBusPendingCall call, const QString &drive);
    void failed(const QString &errorName, const QString &message);
    void finish(const QString &state);
    void publishEjectable();

    bool m_boxThere = false;
    bool m_syncRunning = false;
    bool m_removing = false;
    bool m_ejecting = false;
    QString m_state;
};
