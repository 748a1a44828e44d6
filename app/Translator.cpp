#include "app/Translator.h"

#include "core/AppLogging.h"
#include "core/SettingKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
// The catalogue built with the program, embedded in its resources.
const QString embeddedCatalogueDirectory = QStringLiteral(":/i18n");

QString qtCatalogueDirectory()
{
    // Qt 6 renamed location() to path(); Qt 5.15 has only location().
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}
} // namespace

Translator::Translator(QObject *parent)
    : WindowController(parent), m_translator(new QTranslator(this)),
      m_catalogueDirectory(qtCatalogueDirectory())
{ }

void Translator::setCatalogueDirectory(const QString &directory)
{
    m_catalogueDirectory = directory;
}

QString Translator::catalogueDirectory() const
{
    return m_catalogueDirectory;
}

void Translator::translate(QString locale)
{
    // Removed even when empty: an empty translator is installed as well, and
    // installing it again must not leave a second entry in the list.
    QCoreApplication::removeTranslator(m_translator);

    // A catalogue installed where Qt keeps them wins, so a packaged update
    // can replace the texts; otherwise the one built into the program. With
    // neither the translator stays empty and the texts stay English.
    const QLocale wanted(locale);
    const QString name = QStringLiteral("orva");
    const QString prefix = QStringLiteral("_");
    const bool loaded =
        m_translator->load(wanted, name, prefix, QDir(m_catalogueDirectory).absolutePath()) ||
        m_translator->load(wanted, name, prefix, embeddedCatalogueDirectory);
    QCoreApplication::installTranslator(m_translator);
    qCDebug(lcApp) << "language" << locale
                   << "catalogue:" << (loaded ? m_translator->filePath() : QStringLiteral("none"));

    emit updateTranslations();
    emit setProperty(QStringLiteral("selectedLanguage"), locale);
    emit saveUserSetting(SettingKeys::language(), locale);

    const bool greek = locale == QLatin1String("el");
    emit setProperty(QStringLiteral("santaTitle"),
                     greek ? QStringLiteral("images/vad-areri-el.png")
                           : QStringLiteral("images/vad-areri.png"));
    emit setProperty(QStringLiteral("myStoriesTitle"),
                     greek ? QStringLiteral("images/my-stories-el.png")
                           : QStringLiteral("images/my-stories.png"));
    emit afterInternetChecks();
}
