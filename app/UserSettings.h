#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// In-memory key/value store of facts about the current run (box path, free
// space, language). Entries are dynamic properties of the store itself;
// nothing is persisted. Controllers reach it only through mirror signals.
class UserSettings : public QObject
{
    Q_OBJECT
public:
    explicit UserSettings(QObject *parent = nullptr);

    // Joins a controller's six mirror signals to the methods of this store.
    // The connections are direct, so query signals return the store's answer.
    // False when one does not resolve: it is logged, and added to failures
    // when given.
    bool connectController(QObject *controller, QStringList *failures = nullptr);

public slots:
    void saveUserSetting(QString name, QVariant data);
    QVariant getUserSetting(QString name);
    void saveUserData(QString name, QList<QVariant> data);
    QVariant getUserData(QString name, QString index);
    void reset(QString name);
    bool hasSetting(QString name);
};
