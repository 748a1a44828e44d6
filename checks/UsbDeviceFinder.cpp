#include "UsbDeviceFinder.h"

UsbDeviceFinder::UsbDeviceFinder(QObject *parent) : QObject(parent) {}

void UsbDeviceFinder::setDeviceLabel(QString label)
{
    m_deviceLabel = label;
}

void UsbDeviceFinder::findBox()
{
    // TODO: implemented with the environment checks.
}
