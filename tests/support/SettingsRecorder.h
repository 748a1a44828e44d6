#pragma once

#include "app/UserSettings.h"

#include <QStringList>

// A real settings store that also logs every write, for checking the order in
// which a controller stores its facts.
class SettingsRecorder : public UserSettings
{
    Q_OBJECT
public:
    explicit SettingsRecorder(QObject *parent = nullptr);

    // "name=value" per saveUserSetting, in order.
    QStringList writes;

public slots:
    void saveUserSetting(QString name, QVariant data);
};
