#pragma once

#include "core/WindowBridge.h"

#include <QList>
#include <QString>
#include <QVariant>

// A controller of the window: acts on it through the bridge signals and reads
// and records the facts of the run (keys in app/SettingKeys.h) through the
// six settings signals, which UserSettings answers over direct connections,
// so the query signals return the store's answer.
//
// Depends on Qt alone, like its base.
class WindowController : public WindowBridge
{
    Q_OBJECT
public:
    explicit WindowController(QObject *parent = nullptr);

signals:
    void saveUserSetting(QString name, QVariant data);
    QVariant getUserSetting(QString name);
    void saveUserData(QString name, QList<QVariant> data);
    QVariant getUserData(QString name, QString index);
    void reset(QString name);
    bool hasSetting(QString name);
};
