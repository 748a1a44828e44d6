// Renders every screen of the interface to PNG files, for a person to look
// at: the splash page, the home page with sample characters, the loading
// veil and each overlay with realistic texts. Run under a real display
// (Xvfb); the files go to <build>/screenshots, or to the folder named by
// FABLEMOOR_SCREENSHOT_DIR.

#include "tests/support/GreekCatalogue.h"
#include "tests/ui/MainWindowHarness.h"
#include "tests/ui/ScreenScript.h"

#include <QDir>
#include <QQuickItem>
#include <QTranslator>
#include <QtTest>

namespace {

// Picks the output folder: FABLEMOOR_SCREENSHOT_DIR when set and non-empty, otherwise a
// "screenshots" folder under FABLEMOOR_BUILD_DIR, otherwise one under the working directory. For
// example, with only FABLEMOOR_BUILD_DIR=/b set, the files go to /b/screenshots.
QString outputDir()
{
    QString dir = qEnvironmentVariable("FABLEMOOR_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        const QString build = qEnvironmentVariable("FABLEMOOR_BUILD_DIR");
        dir = (build.isEmpty() ? QDir::currentPath() : build) + QStringLiteral("/screenshots");
    }
    // mkpath also creates missing parent folders and succeeds when the folder already exists, so
    // calling this once per row does no harm. Its result is not checked, so a folder that cannot
    // be made shows up only when image.save fails in screen().
    QDir().mkpath(dir);
    return dir;
}

// Turns a character name into a file URL string for data/characters/<name>.png. QFINDTESTDATA
// looks for the file near the test source or binary. The string form is what screen() hands to the
// model rows and to the root's joker_image property.
QString sample(const QString &name)
{
    return QUrl::fromLocalFile(QFINDTESTDATA("data/characters/" + name + ".png")).toString();
}

} // namespace

class Screenshots : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the PNG file name without its extension, the language code ("en" or "el"),
    // the window size, and the steps ScreenScript plays in order before the grab. The splash row
    // has an empty script, so its grab shows the window right after loading and the fixed setup in
    // screen().
    void screen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QStringList>("script");
        QTest::newRow("splash") << "splash"
                                << "en" << QSize(1024, 768) << QStringList{};
        QTest::newRow("home") << "home"
                              << "en" << QSize(1024, 768) << QStringList{"home"};
        QTest::newRow("home with code")
            << "home-code"
            << "en" << QSize(1024, 768) << QStringList{"home", "code", "hover"};
        QTest::newRow("home, Greek") << "home-el"
                                     << "el" << QSize(1024, 768) << QStringList{"home"};
        QTest::newRow("what is on the box")
            << "home-box"
            << "en" << QSize(1024, 768) << QStringList{"box", "home"};
        QTest::newRow("what is on the box, Greek")
            << "home-box-el"
            << "el" << QSize(1024, 768) << QStringList{"box", "home"};
        // Ejecting the box: the offer, and what came of it, on the success
        // screen and on the side panel.
        for (const char *language : {"en", "el"}) {
            // The Greek rows differ from the English ones only by the "-el" suffix on the file and
            // row names, so each English file here gets a Greek twin beside it. QTest::newRow
            // takes a C string, hence qPrintable.
            const QString suffix = QString(language) == "el" ? QStringLiteral("-el") : QString();
            QTest::newRow(qPrintable("success, eject" + suffix))
                << "success-eject" + suffix << language << QSize(1024, 768)
                << QStringList{"ejectable", "home", "success", "copied"};
            // These are the same steps as the row above plus a final "eject:done", so the pair
            // shows one screen with and without that last step.
            QTest::newRow(qPrintable("success, ejected" + suffix))
                << "success-ejected" + suffix << language << QSize(1024, 768)
                << QStringList{"ejectable", "home", "success", "copied", "eject:done"};
            // The Tab comes after the success screen, so this file shows where keyboard focus
            // lands first on that screen.
            QTest::newRow(qPrintable("keyboard on eject" + suffix))
                << "keys-success-eject" + suffix << language << QSize(1024, 768)
                << QStringList{"ejectable", "home", "success", "key:Tab"};
            QTest::newRow(qPrintable("side panel, eject" + suffix))
                << "home-eject" + suffix << language << QSize(1024, 768)
                << QStringList{"box", "ejectable", "home"};
            QTest::newRow(qPrintable("side panel, box busy" + suffix))
                << "home-eject-busy" + suffix << language << QSize(1024, 768)
                << QStringList{"box", "ejectable", "eject:busy", "home"};
            QTest::newRow(qPrintable("side panel, no service" + suffix))
                << "home-eject-unavailable" + suffix << language << QSize(1024, 768)
                << QStringList{"box", "ejectable", "eject:unavailable", "home"};
        }
        // This outcome has an English row only, outside the language loop.
        QTest::newRow("success, box refused")
            << "success-eject-refused"
            << "en" << QSize(1024, 768)
            << QStringList{"ejectable", "home", "success", "eject:refused"};
        QTest::newRow("the selection fits")
            << "home-box-fits"
            << "en" << QSize(1024, 768) << QStringList{"box", "box-fits", "home"};
        QTest::newRow("the selection fits, Greek")
            << "home-box-fits-el"
            << "el" << QSize(1024, 768) << QStringList{"box", "box-fits", "home"};
        // "box-large" also counts as "box" in screen(), so the tiles still get their box states
        // here.
        QTest::newRow("what is on the box, large sizes, Greek")
            << "home-box-large-el"
            << "el" << QSize(1024, 768) << QStringList{"box-large", "home"};
        // The words behind each badge, on hover of tiles 0 (all), 1 (some)
        // and 2 (none).
        for (const char *language : {"en", "el"}) {
            // State i is paired with the step hover-tile-i, which matches the first three
            // boxStates in screen(): tile 0 is "all", tile 1 is "some" and tile 2 is "none". For
            // example, i = 1 in Greek writes badge-tip-some-el.png.
            const QStringList states = {"all", "some", "none"};
            for (int i = 0; i < states.size(); ++i) {
                const QString name = "badge-tip-" + states.at(i) +
                    (QString(language) == "el" ? QStringLiteral("-el") : QString());
                QTest::newRow(qPrintable(name))
                    << name << language << QSize(1024, 768)
                    << QStringList{"box", "home", "hover-tile-" + QString::number(i)};
            }
        }
        QTest::newRow("removal confirmation")
            << "remove-confirm"
            << "en" << QSize(1024, 768) << QStringList{"box", "home", "remove-confirm"};
        QTest::newRow("removal confirmation, Greek")
            << "remove-confirm-el"
            << "el" << QSize(1024, 768) << QStringList{"box", "home", "remove-confirm"};
        // This is the only row with a window other than 1024×768. screen() requires the grabbed
        // image to be exactly 800×560 as well.
        QTest::newRow("small window") << "home-small-window"
                                      << "en" << QSize(800, 560) << QStringList{"home", "scroll"};
        QTest::newRow("loading veil")
            << "loader"
            << "en" << QSize(1024, 768) << QStringList{"home", "showLoader"};
        QTest::newRow("progress") << "synchronize"
                                  << "en" << QSize(1024, 768)
                                  << QStringList{"home", "syncStart", "downloading"};
        QTest::newRow("progress, Greek")
            << "synchronize-el"
            << "el" << QSize(1024, 768) << QStringList{"home", "syncStart", "downloading"};
        QTest::newRow("progress, waiting to try again")
            << "synchronize-retry"
            << "en" << QSize(1024, 768)
            << QStringList{"home", "syncStart", "downloading", "retrying"};
        QTest::newRow("progress, waiting to try again, Greek")
            << "synchronize-retry-el"
            << "el" << QSize(1024, 768)
            << QStringList{"home", "syncStart", "downloading", "retrying"};
        QTest::newRow("success") << "success"
                                 << "en" << QSize(1024, 768) << QStringList{"home", "success"};
        QTest::newRow("success, nothing to do")
            << "success-nothing"
            << "en" << QSize(1024, 768) << QStringList{"home", "success-nothing"};
        QTest::newRow("error") << "error"
                               << "en" << QSize(1024, 768) << QStringList{"home", "error"};
        QTest::newRow("code refused")
            << "error-code"
            << "en" << QSize(1024, 768) << QStringList{"home", "error-code"};
        QTest::newRow("reply too large, Greek")
            << "error-too-large-el"
            << "el" << QSize(1024, 768) << QStringList{"home", "error-too-large"};
        // The lines under a run's closing message, the longest ones: thousands
        // of files, hours, the longest titles.
        for (const char *language : {"en", "el"}) {
            const QString suffix = QString(language) == "el" ? QStringLiteral("-el") : QString();
            QTest::newRow(qPrintable("success, copied" + suffix))
                << "success-copied" + suffix << language << QSize(1024, 768)
                << QStringList{"home", "success", "copied"};
            QTest::newRow(qPrintable("files not copied" + suffix)) << "error-not-copied" +
                    suffix << language << QSize(1024, 768) << QStringList{"home", "not-copied"};
            QTest::newRow(qPrintable("interrupted, how far" + suffix))
                << "error-interrupted" + suffix << language << QSize(1024, 768)
                << QStringList{"home", "error", "interrupted-line"};
        }
        QTest::newRow("files not copied, try again hovered")
            << "error-not-copied-hover"
            << "en" << QSize(1024, 768) << QStringList{"home", "not-copied", "hover-retry-error"};
        QTest::newRow("keyboard on try again after files not copied, Greek")
            << "keys-not-copied-el"
            << "el" << QSize(1024, 768) << QStringList{"home", "not-copied", "key:Tab"};
        // Unlike most rows, this one starts straight at the internet error, with no "home" step
        // first.
        QTest::newRow("internet error") << "internet-error"
                                        << "en" << QSize(1024, 768) << QStringList{"internetError"};
        QTest::newRow("internet error, hovered")
            << "internet-error-hover"
            << "en" << QSize(1024, 768) << QStringList{"internetError", "hover-retry"};
        QTest::newRow("connect the box")
            << "connect-device"
            << "en" << QSize(1024, 768) << QStringList{"home", "connectDeviceFeedback"};
        // Focus rings, which show once a key is used.
        QTest::newRow("keyboard on a tile")
            << "keys-tile"
            << "en" << QSize(1024, 768) << QStringList{"box", "home", "key:Right"};
        QTest::newRow("keyboard on a tile, Greek")
            << "keys-tile-el"
            << "el" << QSize(1024, 768) << QStringList{"box", "home", "key:End"};
        QTest::newRow("keyboard on a language, Greek")
            << "keys-language-el"
            << "el" << QSize(1024, 768) << QStringList{"home", "key:Backtab"};
        QTest::newRow("keyboard on select all")
            << "keys-select-all"
            << "en" << QSize(1024, 768) << QStringList{"home", "key:Tab"};
        // By their names, these rows pair one Tab with select all and two Tabs with the code
        // field. A change to the tab order therefore changes what these files show without failing
        // anything.
        QTest::newRow("keyboard in the code field, Greek")
            << "keys-code-el"
            << "el" << QSize(1024, 768) << QStringList{"home", "key:Tab", "key:Tab"};
        // Backtab walks the focus chain backwards from the starting point; one Backtab reaches a
        // language button (row above), and three are expected to reach synchronise.
        QTest::newRow("keyboard on synchronise")
            << "keys-synchronize"
            << "en" << QSize(1024, 768)
            << QStringList{"home", "key:Backtab", "key:Backtab", "key:Backtab"};
        QTest::newRow("keyboard on a tile's menu")
            << "keyboard-tile-menu"
            << "en" << QSize(1024, 768) << QStringList{"box", "inventory", "home", "key:Menu"};
        QTest::newRow("keyboard on a tile's menu, Greek")
            << "keyboard-tile-menu-el"
            << "el" << QSize(1024, 768) << QStringList{"box", "inventory", "home", "key:Menu"};
        QTest::newRow("keyboard in the removal confirmation")
            << "keyboard-remove-confirm"
            << "en" << QSize(1024, 768) << QStringList{"box", "inventory", "home", "key:Delete"};
        // Menu opens the tile's menu, Return picks its entry, and Tab then moves within the
        // removal confirmation, which the row names as the Remove button.
        QTest::newRow("keyboard on the removal's Remove button, Greek")
            << "keyboard-remove-confirm-el"
            << "el" << QSize(1024, 768)
            << QStringList{"box", "inventory", "home", "key:Menu", "key:Return", "key:Tab"};
        QTest::newRow("keyboard on a close button, Greek")
            << "keys-error-el"
            << "el" << QSize(1024, 768) << QStringList{"home", "error", "key:Tab"};
        QTest::newRow("keyboard on check device")
            << "keys-connect-device"
            << "en" << QSize(1024, 768) << QStringList{"home", "connectDeviceFeedback", "key:Tab"};
        QTest::newRow("keyboard on try again, Greek")
            << "keys-internet-error-el"
            << "el" << QSize(1024, 768) << QStringList{"internetError", "key:Tab"};
    }

    // Each row builds its own harness at the row's size and fills the model with seven sample
    // characters. It then loads the QML, plays the script, waits, grabs the window and saves the
    // image.
    void screen()
    {
        QFETCH(QString, file);
        QFETCH(QString, language);
        QFETCH(QSize, window);
        QFETCH(QStringList, script);

        // A Greek row loads the catalogue into this local translator. When the catalogue is
        // missing, the row still runs and writes its file with English texts, with only a warning,
        // so a Greek file can show English.
        QTranslator greek;
        if (language == "el") {
            if (GreekCatalogue::load(&greek))
                QCoreApplication::installTranslator(&greek);
            else
                qWarning("no Greek catalogue at %s; texts stay English",
                         qPrintable(GreekCatalogue::path()));
        }

        // The row's window size becomes the harness geometry, which the size check after the grab
        // compares against.
        MainWindowHarness::Geometry geometry;
        geometry.width = window.width();
        geometry.height = window.height();
        MainWindowHarness h(geometry);
        QVector<StandInCharacterModel::Row> rows;
        const QStringList names = {"fox", "bear", "owl", "rabbit", "penguin", "cat", "frog"};
        // With "box": all, some and none of the characters' files on the box.
        const QStringList boxStates = {"all", "some", "none", "all", "none", "some", ""};
        // A "box" or "box-large" step anywhere in the script, whatever its position, turns the box
        // states on. The characters then get, in order: fox "all", bear "some", owl "none", rabbit
        // "all", penguin "none", cat "some", and an empty state for frog. Without such a step
        // every state is empty.
        const bool box = script.contains("box") || script.contains("box-large");
        // The names the tooltip and the removal confirmation show.
        const QStringList titles = language == "el"
            ? QString::fromUtf8("Αλεπού,Αρκούδα,Κουκουβάγια,Κουνέλι,Πιγκουίνος,Γάτα,Βάτραχος")
                  .split(',')
            : QStringLiteral("Fox,Bear,Owl,Rabbit,Penguin,Cat,Frog").split(',');
        // The row fields, in order, are: a number from 1 (fox) to 7 (frog), the sample image URL,
        // a flag true only for fox, owl and rabbit (i = 0, 2, 3), the box state, and the title in
        // the row's language.
        for (int i = 0; i < names.size(); ++i)
            rows.append({i + 1, sample(names.at(i)), i == 0 || i == 2 || i == 3,
                         box ? boxStates.at(i) : QString(), titles.at(i)});
        h.model().setRows(rows);
        // QVERIFY returns from screen() when the load fails, so no file is written for that row.
        QVERIFY(h.load());
        // Retranslating after load re-evaluates the texts already loaded against the translators
        // installed now. This is how the Greek catalogue installed above reaches them.
        h.engine().retranslate();
        // The language property and the two title pictures are set by hand, because the titles are
        // image paths, with -el files for Greek.
        if (language == "el") {
            h.root()->setProperty("selectedLanguage", "el");
            h.root()->setProperty("santaTitle", "images/vad-areri-el.png");
            h.root()->setProperty("myStoriesTitle", "images/my-stories-el.png");
        }
        // Every row, in either language, shows the "elf" sample as joker_image, with joker_loaded
        // set true.
        h.root()->setProperty("joker_image", sample("elf"));
        h.root()->setProperty("joker_loaded", true);

        // The pointer starts away from every button, whatever the last
        // screen left hovered.
        h.hover(QPoint(2, 766));
        // ScreenScript gets the harness, the language and the window size, and play() runs one
        // named step at a time, in script order.
        ScreenScript play(h, language, window);
        for (const QString &step : script) {
            play.play(step);
            // A failed QVERIFY or QCOMPARE inside play() returns only from play() itself. So the
            // loop checks the test's state and stops before the later steps and before the grab.
            if (QTest::currentTestFailed())
                return;
        }

        // Let hover effects and image loads settle, then draw one more frame.
        QTest::qWait(300);
        const QImage image = h.window()->grabWindow();
        // The translator is removed right after the grab, before the checks that can return early,
        // so the next row does not start with the Greek catalogue still installed.
        QCoreApplication::removeTranslator(&greek);
        QVERIFY(!image.isNull());
        // An image of any other size than the row's window fails the row before anything is saved.
        QCOMPARE(image.size(), window);
        // For example, file "home-box-el" becomes <dir>/home-box-el.png. Two rows with the same
        // file name would overwrite each other's image.
        const QString path = outputDir() + "/" + file + ".png";
        // A failed save reports the path it tried as its failure message.
        QVERIFY2(image.save(path), qPrintable(path));
        qInfo("wrote %s", qPrintable(path));
    }
};

QTEST_MAIN(Screenshots)
#include "screenshots.moc"
