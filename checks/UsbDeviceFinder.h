#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

// Finds the story box among the mounted volumes by its exact volume label and
// records its root path and free space in the settings store.
class UsbDeviceFinder : public QObject
{
    Q_OBJECT
public:
    explicit UsbDeviceFinder(QObject *parent = nullptr);

    void setDeviceLabel(QString label);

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
};
