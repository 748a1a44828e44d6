#pragma once

#include "checks/MountedVolume.h"
#include "core/WindowController.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// Finds the story box among the mounted volumes by its exact volume label and
// records its root path and free space in the settings store.
class UsbDeviceFinder : public WindowController
{
    Q_OBJECT
public:
    explicit UsbDeviceFinder(QObject *parent = nullptr);

    void setDeviceLabel(QString label);

    using VolumeSource = std::function<QList<MountedVolume>()>;
    // Where a scan gets the mounted volumes from; the system's list by
    // default. An empty source restores the default.
    void setVolumeSource(VolumeSource source);

signals:
    void interruptSync();

    // The outcome of every scan: a box was recorded, or none is there.
    void boxFound();
    void boxMissing();

public slots:
    void findBox();

    // The mounted volumes may have changed (a box plugged in or pulled out).
    // Acts only between runs and once a first scan has been made: a box that
    // appears while the connect screen shows closes it and is scanned, as
    // the screen's button does; a box that went away is scanned, which shows
    // the connect screen; another box in its place is scanned quietly.
    void volumesChanged();
    // A synchronisation run starts or has ended. While it runs, a pulled box
    // is left to the run's own ending; once it has ended the box is scanned
    // again, which also brings its free space up to date.
    void syncStarted();
    void syncEnded();

private:
    // Root path of the volume a scan would record now; empty when none.
    QString boxNow() const;

    QString m_deviceLabel;
    bool m_found = false;
    VolumeSource m_volumeSource;
    bool m_scanned = false;
    bool m_syncRunning = false;
    QString m_boxPath; // root path recorded by the last scan
};
