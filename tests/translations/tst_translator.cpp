/*
 * Drives Translator through language switches and checks, through recorders on its signals, what
 * the window, the settings and the reload step see, and what the "main" context then translates
 * to. Each test builds a Fixture whose temporary folder is set as the installed-catalogue
 * directory, so only the built-in catalogue is found unless a test copies one in. The recorders
 * are attached before any switch and see every signal from the first translate() on. Tests that
 * count from a known point first switch once, then clear the recorders.
 */
#include "app/Translator.h"
#include "tests/support/BridgeRecorder.h"
#include "tests/support/SettingsRecorder.h"

#include <QTemporaryDir>
#include <QtTest>

// Switching the language. Unless a test says otherwise, the directory of
// installed catalogues is an empty scratch folder, so the catalogue built
// into the program is the one found, whatever this machine has installed.
class TestTranslator : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        QTemporaryDir installed;
        Translator translator;
        BridgeRecorder window;
        SettingsRecorder settings;
        // Counts afterInternetChecks emissions, the step the tests call reload; one is expected
        // per translate() call, whatever the language.
        QSignalSpy reload{&translator, SIGNAL(afterInternetChecks())};

        Fixture()
        {
            translator.setCatalogueDirectory(installed.path());
            window.attach(&translator);
            settings.connectController(&translator);
        }
    };

    // Looks the text up in the "main" context through the translators installed on the
    // application, so it shows which catalogue the last switch left in place.
    static QString shown(const char *text) { return QCoreApplication::translate("main", text); }

private slots:
    void switchSteps_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("santa");
        QTest::addColumn<QString>("myStories");
        QTest::addColumn<bool>("greekTexts");

        // Only the exact code "el" gets the Greek pictures; the el_GR and EL rows expect default
        // pictures with Greek texts, and every row expects the property and setting to carry the
        // string exactly as passed.
        QTest::newRow("greek") << "el"
                               << "images/vad-areri-el.png"
                               << "images/my-stories-el.png" << true;
        QTest::newRow("english") << "en"
                                 << "images/vad-areri.png"
                                 << "images/my-stories.png" << false;
        // No catalogue for these: English texts, default pictures, but the
        // property and the setting follow the request.
        QTest::newRow("no catalogue") << "fr"
                                      << "images/vad-areri.png"
                                      << "images/my-stories.png" << false;
        QTest::newRow("other spelling of greek") << "el_GR"
                                                 << "images/vad-areri.png"
                                                 << "images/my-stories.png" << true;
        QTest::newRow("upper case") << "EL"
                                    << "images/vad-areri.png"
                                    << "images/my-stories.png" << true;
    }

    void switchSteps()
    {
        QFETCH(QString, locale);
        QFETCH(QString, santa);
        QFETCH(QString, myStories);
        QFETCH(bool, greekTexts);

        Fixture f;
        // A first switch to the other language, so every row really changes.
        f.translator.translate(greekTexts ? QStringLiteral("en") : QStringLiteral("el"));
        f.window.clear();
        f.settings.writes.clear();
        f.reload.clear();

        f.translator.translate(locale);

        // The window's steps in order: retranslate, the selectedLanguage property, then both
        // picture titles; a language with no catalogue still gets all four.
        QCOMPARE(f.window.summary(),
                 QStringList({QStringLiteral("retranslate"), "selectedLanguage=" + locale,
                              "santaTitle=" + santa, "myStoriesTitle=" + myStories}));
        QCOMPARE(f.settings.writes, QStringList{"language=" + locale});
        QCOMPARE(f.reload.count(), 1);

        // Greek is judged only by the text differing from the English source, so the check does
        // not depend on the catalogue's wording.
        const QString text = shown("Synchronization complete");
        if (greekTexts)
            QVERIFY2(text != QLatin1String("Synchronization complete"), qPrintable(text));
        else
            QCOMPARE(text, QStringLiteral("Synchronization complete"));
    }

    void installedCatalogueWinsOverTheBuiltInOne_data()
    {
        QTest::addColumn<QString>("installedFile");
        QTest::addColumn<QString>("expected");

        QTest::newRow("none installed: built-in Greek")
            << QString() << QStringLiteral("Ο συγχρονισμός ολοκληρώθηκε");
        QTest::newRow("Greek installed")
            << QStringLiteral("orva_el.qm") << QStringLiteral("Installed catalogue");
        QTest::newRow("another program's catalogue installed")
            << QStringLiteral("other_el.qm") << QStringLiteral("Ο συγχρονισμός ολοκληρώθηκε");
    }

    void installedCatalogueWinsOverTheBuiltInOne()
    {
        QFETCH(QString, installedFile);
        QFETCH(QString, expected);

        Fixture f;
        // The empty first row copies nothing; a file without the orva_ prefix is not taken, so the
        // built-in Greek text stays.
        if (!installedFile.isEmpty())
            QVERIFY(QFile::copy(QStringLiteral(INSTALLED_CATALOGUE),
                                f.installed.filePath(installedFile)));
        f.translator.translate(QStringLiteral("el"));
        QCOMPARE(shown("Synchronization complete"), expected);

        // English never takes a Greek catalogue, installed or built in.
        f.translator.translate(QStringLiteral("en"));
        QCOMPARE(shown("Synchronization complete"), QStringLiteral("Synchronization complete"));
    }

    // A fresh Translator with no directory set, so this checks the default it starts with against
    // the path given to the build.
    void installedCataloguesAreLookedForWhereQtKeepsThem()
    {
        // Where the build installs the catalogue (qmake -query), for the Qt
        // version the program was built with.
        QCOMPARE(QDir(Translator().catalogueDirectory()).absolutePath(),
                 QDir(QStringLiteral(QT_TRANSLATIONS_DIR)).absolutePath());
    }

    void settingAndReloadComeAfterTheWindowIsUpdated()
    {
        Fixture f;
        QStringList order;
        // These lambdas record only each signal's name, so the list shows the emission order of a
        // single switch.
        connect(&f.translator, &Translator::updateTranslations, [&] { order << "retranslate"; });
        connect(&f.translator, &Translator::setProperty,
                [&](const QString &name, const QVariant &) { order << name; });
        connect(&f.translator, &Translator::saveUserSetting,
                [&](const QString &name, const QVariant &) { order << "save:" + name; });
        connect(&f.translator, &Translator::afterInternetChecks, [&] { order << "reload"; });
        f.translator.translate(QStringLiteral("el"));
        // The saved setting falls between selectedLanguage and the picture titles; the reload
        // comes last.
        QCOMPARE(order,
                 QStringList({"retranslate", "selectedLanguage", "save:language", "santaTitle",
                              "myStoriesTitle", "reload"}));
    }

    void switchingBackAndForthLeavesOneCatalogue()
    {
        Fixture f;
        for (int i = 0; i < 5; ++i) {
            f.translator.translate(QStringLiteral("el"));
            QVERIFY(shown("Synchronization complete") != QLatin1String("Synchronization complete"));
            f.translator.translate(QStringLiteral("en"));
            QCOMPARE(shown("Synchronization complete"), QStringLiteral("Synchronization complete"));
        }
        // Five rounds of two switches: 10 reloads, one per translate().
        QCOMPARE(f.reload.count(), 10);
    }

    void sameLanguageAgainRepeatsEveryStep()
    {
        Fixture f;
        f.translator.translate(QStringLiteral("el"));
        f.window.clear();
        f.translator.translate(QStringLiteral("el"));
        // After clear(), the same language again still records all four window steps; an unchanged
        // choice takes no shortcut.
        QCOMPARE(f.window.summary().size(), 4);
        // Two, one per call, since the spy is never cleared here.
        QCOMPARE(f.reload.count(), 2);
        QVERIFY(shown("Synchronization complete") != QLatin1String("Synchronization complete"));
    }
};

QTEST_GUILESS_MAIN(TestTranslator)
#include "tst_translator.moc"
