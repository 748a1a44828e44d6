#pragma once

#include "core/WindowController.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class QTranslator;

// Switches the interface language: installs the "orva" catalogue of the
// locale (from Qt's translations directory, else the one built into the
// program), retranslates the window, tells it the language and title
// pictures, records the choice and asks for a reload.
class Translator : public WindowController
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
    void afterInternetChecks();

private:
    QTranslator *m_translator;
    QString m_catalogueDirectory;
};
