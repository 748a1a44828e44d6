#include "Translator.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

Translator::Translator(QObject *parent) : QObject(parent), m_translator(new QTranslator(this)) {}

void Translator::translate(QString locale)
{
    // Removed even when empty: an empty translator is installed as well, and
    // installing it again must not leave a second entry in the list.
    QCoreApplication::removeTranslator(m_translator);

    const QString dir = QDir(QLibraryInfo::location(QLibraryInfo::TranslationsPath)).absolutePath();
    // A missing catalogue leaves the translator empty: the texts stay English.
    m_translator->load(QLocale(locale), QStringLiteral("orva"), QStringLiteral("_"), dir);
    QCoreApplication::installTranslator(m_translator);

    emit updateTranslations();
    emit setProperty(QStringLiteral("selectedLanguage"), locale);
    emit saveUserSetting(QStringLiteral("language"), locale);

    const bool greek = locale == QLatin1String("el");
    emit setProperty(QStringLiteral("santaTitle"),
                     greek ? QStringLiteral("images/vad-areri-el.png")
                           : QStringLiteral("images/vad-areri.png"));
    emit setProperty(QStringLiteral("myStoriesTitle"),
                     greek ? QStringLiteral("images/my-stories-el.png")
                           : QStringLiteral("images/my-stories.png"));
    emit afterInternetChecks();
}
