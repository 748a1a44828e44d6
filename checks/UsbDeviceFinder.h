#pragma once

#include "MountedVolume.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// Finds the story box among the mounted volumes by its exact volume label and
// records its root path and free space in the settings store.
class UsbDeviceFinder : public QObject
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
    void setProperty(QString name, QVariant value);
    void callFunction(QString functionName);
    void callFunctionWithParam(QString functionName, QVariant parameter);
    void callFunctionWithTwoParams(QString functionName, QVariant firstParameter,
                                   QVariant secondParameter);
    void updateTranslations();

    void saveUserSetting(QString name, QVariant data);
    QVariant getUserSetting(QString name);
    void saveUserData(QString name, QList<QVariant> data);
    QVariant getUserData(QString name, QString index);
    void reset(QString name);
    bool hasSetting(QString name);

    void interruptSync();

public slots:
    void findBox();

private:
    QString m_deviceLabel;
    bool m_found = false;
    VolumeSource m_volumeSource;
};
