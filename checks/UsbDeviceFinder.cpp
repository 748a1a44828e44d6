#include "UsbDeviceFinder.h"

#include <utility>

UsbDeviceFinder::UsbDeviceFinder(QObject *parent)
    : QObject(parent), m_volumeSource(&MountedVolume::listMounted)
{
}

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

    // Every scan starts from "no box", so a box that went away is forgotten.
    emit saveUserSetting(QStringLiteral("device_found"), QStringLiteral("0"));
    emit saveUserSetting(QStringLiteral("device_path"), QStringLiteral(""));
    emit saveUserSetting(QStringLiteral("available_space"), QStringLiteral("0"));

    // All volumes are visited: with several boxes the last one listed wins.
    const QList<MountedVolume> volumes = m_volumeSource();
    for (const MountedVolume &volume : volumes) {
        // An unset label names no box: an unlabelled volume is never taken
        // for one.
        if (m_deviceLabel.isEmpty() || volume.label != m_deviceLabel)
            continue;
        const QVariant freeBytes = QVariant::fromValue<qint64>(volume.bytesAvailable);
        emit saveUserSetting(QStringLiteral("device_found"), QStringLiteral("1"));
        emit saveUserSetting(QStringLiteral("device_path"), volume.rootPath);
        emit saveUserSetting(QStringLiteral("available_space"), freeBytes);
        emit setProperty(QStringLiteral("availableSpace"), freeBytes);
        m_found = true;
    }

    if (m_found)
        return;

    emit callFunction(QStringLiteral("connectDeviceFeedback"));
    emit interruptSync();
    emit callFunction(QStringLiteral("syncStop"));
}
