/*
 * Logs each write as name=value, then hands it to the real store, which still saves it.
 */
#include "tests/support/SettingsRecorder.h"

SettingsRecorder::SettingsRecorder(QObject *parent) : UserSettings(parent) { }

void SettingsRecorder::saveUserSetting(QString name, QVariant data)
{
    writes << name + QLatin1Char('=') + data.toString();
    UserSettings::saveUserSetting(name, data);
}
