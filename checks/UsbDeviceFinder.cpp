#include "checks/UsbDeviceFinder.h"

#include "checks/ChecksLogging.h"
#include "core/SettingKeys.h"

#include <utility>

UsbDeviceFinder::UsbDeviceFinder(QObject *parent)
    : WindowController(parent), m_volumeSource(&MountedVolume::listMounted)
{ }

void UsbDeviceFinder::setDeviceLabel(QString label)
{
    m_deviceLabel = label;
}

void UsbDeviceFinder::setVolumeSource(VolumeSource source)
{
    m_volumeSource = source ? std::move(source) : VolumeSource(&MountedVolume::listMounted);
}

void UsbDeviceFinder::findBox()
{
    m_found = false;
    m_scanned = true;
    m_boxPath.clear();

    // Every scan starts from "no box", so a box that went away is forgotten.
    emit saveUserSetting(SettingKeys::deviceFound(), QStringLiteral("0"));
    emit saveUserSetting(SettingKeys::devicePath(), QStringLiteral(""));
    emit saveUserSetting(SettingKeys::availableSpace(), QStringLiteral("0"));

    // All volumes are visited: with several boxes the last one listed wins.
    const QList<MountedVolume> volumes = m_volumeSource();
    for (const MountedVolume &volume : volumes) {
        // An unset label names no box: an unlabelled volume is never taken
        // for one.
        if (m_deviceLabel.isEmpty() || volume.label != m_deviceLabel)
            continue;
        const QVariant freeBytes = QVariant::fromValue<qint64>(volume.bytesAvailable);
        emit saveUserSetting(SettingKeys::deviceFound(), QStringLiteral("1"));
        emit saveUserSetting(SettingKeys::devicePath(), volume.rootPath);
        emit saveUserSetting(SettingKeys::availableSpace(), freeBytes);
        emit setProperty(QStringLiteral("availableSpace"), freeBytes);
        m_found = true;
        m_boxPath = volume.rootPath;
    }

    if (m_found) {
        qCDebug(lcChecks) << "box found at" << m_boxPath << "among" << volumes.size() << "volumes";
        emit boxFound();
        return;
    }

    qCDebug(lcChecks) << "no volume labelled" << m_deviceLabel << "among" << volumes.size();
    emit callFunction(QStringLiteral("connectDeviceFeedback"));
    emit interruptSync();
    emit callFunction(QStringLiteral("syncStop"));
    emit boxMissing();
}

QString UsbDeviceFinder::boxNow() const
{
    QString root;
    if (m_deviceLabel.isEmpty())
        return root;
    const QList<MountedVolume> volumes = m_volumeSource();
    for (const MountedVolume &volume : volumes) {
        if (volume.label == m_deviceLabel)
            root = volume.rootPath;
    }
    return root;
}

void UsbDeviceFinder::volumesChanged()
{
    // Before the first scan the window may still show the connectivity
    // check's outcome; during a run the run reports a missing box itself.
    if (!m_scanned || m_syncRunning)
        return;
    const QString now = boxNow();
    if (now.isEmpty()) {
        if (m_found)
            findBox();
        return;
    }
    if (!m_found) {
        // As the connect screen's button does: hide the screen, then scan.
        emit callFunction(QStringLiteral("closeConnectDevice"));
        findBox();
        return;
    }
    if (now != m_boxPath)
        findBox();
}

void UsbDeviceFinder::syncStarted()
{
    m_syncRunning = true;
}

void UsbDeviceFinder::syncEnded()
{
    m_syncRunning = false;
    if (!m_scanned)
        return;
    // A box still there is scanned again for its new free space.
    if (m_found && !boxNow().isEmpty())
        findBox();
    else
        volumesChanged();
}
