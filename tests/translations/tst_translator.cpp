#include "BridgeRecorder.h"
#include "SettingsRecorder.h"
#include "Translator.h"

#include <QtTest>

// Switching the language, against the Greek catalogue installed where Qt
// looks for translations.
class TestTranslator : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        Translator translator;
        BridgeRecorder window;
        SettingsRecorder settings;
        QSignalSpy reload{&translator, SIGNAL(afterInternetChecks())};

        Fixture()
        {
            window.attach(&translator);
            settings.connectController(&translator);
        }
    };

    static QString shown(const char *text)
    {
        return QCoreApplication::translate("main", text);
    }

private slots:
    void switchSteps_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("santa");
        QTest::addColumn<QString>("myStories");
        QTest::addColumn<bool>("greekTexts");

        QTest::newRow("greek") << "el" << "images/vad-areri-el.png"
                               << "images/my-stories-el.png" << true;
        QTest::newRow("english") << "en" << "images/vad-areri.png" << "images/my-stories.png"
                                 << false;
        // No catalogue for these: English texts, default pictures, but the
        // property and the setting follow the request.
        QTest::newRow("no catalogue") << "fr" << "images/vad-areri.png"
                                      << "images/my-stories.png" << false;
        QTest::newRow("other spelling of greek") << "el_GR" << "images/vad-areri.png"
                                                 << "images/my-stories.png" << true;
        QTest::newRow("upper case") << "EL" << "images/vad-areri.png" << "images/my-stories.png"
                                    << true;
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

        QCOMPARE(f.window.summary(),
                 QStringList({QStringLiteral("retranslate"), "selectedLanguage=" + locale,
                              "santaTitle=" + santa, "myStoriesTitle=" + myStories}));
        QCOMPARE(f.settings.writes, QStringList{"language=" + locale});
        QCOMPARE(f.reload.count(), 1);

        const QString text = shown("Synchronization complete");
        if (greekTexts)
            QVERIFY2(text != QLatin1String("Synchronization complete"), qPrintable(text));
        else
            QCOMPARE(text, QStringLiteral("Synchronization complete"));
    }

    void settingAndReloadComeAfterTheWindowIsUpdated()
    {
        Fixture f;
        QStringList order;
        connect(&f.translator, &Translator::updateTranslations, [&] { order << "retranslate"; });
        connect(&f.translator, &Translator::setProperty,
                [&](const QString &name, const QVariant &) { order << name; });
        connect(&f.translator, &Translator::saveUserSetting,
                [&](const QString &name, const QVariant &) { order << "save:" + name; });
        connect(&f.translator, &Translator::afterInternetChecks, [&] { order << "reload"; });
        f.translator.translate(QStringLiteral("el"));
        QCOMPARE(order, QStringList({"retranslate", "selectedLanguage", "save:language",
                                     "santaTitle", "myStoriesTitle", "reload"}));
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
        QCOMPARE(f.reload.count(), 10);
    }

    void sameLanguageAgainRepeatsEveryStep()
    {
        Fixture f;
        f.translator.translate(QStringLiteral("el"));
        f.window.clear();
        f.translator.translate(QStringLiteral("el"));
        QCOMPARE(f.window.summary().size(), 4);
        QCOMPARE(f.reload.count(), 2);
        QVERIFY(shown("Synchronization complete") != QLatin1String("Synchronization complete"));
    }
};

QTEST_GUILESS_MAIN(TestTranslator)
#include "tst_translator.moc"
