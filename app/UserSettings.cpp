/*
 * Keeps each setting as a dynamic property of this object, named by the setting's UTF-8 name, so
 * values last only as long as the store. A list is spread over one property per element. An empty
 * string stands for "no value": reset writes it and hasSetting looks for it.
 */
#include "app/UserSettings.h"

#include "core/CheckedConnect.h"

UserSettings::UserSettings(QObject *parent) : QObject(parent) { }

void UserSettings::saveUserSetting(QString name, QVariant data)
{
    QObject::setProperty(name.toUtf8().constData(), data);
}

QVariant UserSettings::getUserSetting(QString name)
{
    return property(name.toUtf8().constData());
}

void UserSettings::saveUserData(QString name, QList<QVariant> data)
{
    // Element i goes under name_i: saveUserData("paths", {a, b}) sets "paths_0" and "paths_1", and
    // getUserData("paths", "1") reads the second back.
    for (int i = 0; i < data.size(); ++i)
        saveUserSetting(name + QLatin1Char('_') + QString::number(i), data.at(i));
}

QVariant UserSettings::getUserData(QString name, QString index)
{
    return getUserSetting(name + QLatin1Char('_') + index);
}

void UserSettings::reset(QString name)
{
    saveUserSetting(name, QVariant(QString()));
}

bool UserSettings::hasSetting(QString name)
{
    // A name never set gives an invalid QVariant, whose string is empty, so both absent and reset
    // names read false; a number such as 0 converts to "0" and counts as set.
    return !getUserSetting(name).toString().isEmpty();
}

bool UserSettings::connectController(QObject *controller, QStringList *failures)
{
    bool all = checkedConnect(controller, SIGNAL(saveUserSetting(QString, QVariant)), this,
                              SLOT(saveUserSetting(QString, QVariant)), failures);
    // &= rather than &&, so every later connection is still tried, and logged, after one fails.
    all &= checkedConnect(controller, SIGNAL(getUserSetting(QString)), this,
                          SLOT(getUserSetting(QString)), failures);
    all &= checkedConnect(controller, SIGNAL(getUserData(QString, QString)), this,
                          SLOT(getUserData(QString, QString)), failures);
    all &= checkedConnect(controller, SIGNAL(saveUserData(QString, QList<QVariant>)), this,
                          SLOT(saveUserData(QString, QList<QVariant>)), failures);
    all &= checkedConnect(controller, SIGNAL(hasSetting(QString)), this, SLOT(hasSetting(QString)),
                          failures);
    all &= checkedConnect(controller, SIGNAL(reset(QString)), this, SLOT(reset(QString)), failures);
    return all;
}
