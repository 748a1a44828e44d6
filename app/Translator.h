#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class QTranslator;

// Switches the interface language: installs the "orva" catalogue of the
// locale (from Qt's translations directory, else the one built into the
// program), retranslates the window, tells it the language and title
// pictures, records the choice and asks for a reload.
class Translator : public QObject
{
    Q_OBJECT
public:
    explicit Translator(QObject *parent = nullptr);

    Q_INVOKABLE void translate(QString locale);

    // Where installed catalogues are looked for first; Qt's translations
    // directory unless set.
    void setCatalogueDirectory(const QString &directory);
    QString catalogueDirectory() const;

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

    void afterInternetChecks();

private:
    QTranslator *m_translator;
    QString m_catalogueDirectory;
};
