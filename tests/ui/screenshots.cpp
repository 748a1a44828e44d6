// Renders every screen of the interface to PNG files, for a person to look
// at: the splash page, the home page with sample characters, the loading
// veil and each overlay with realistic texts. Run under a real display
// (Xvfb); the files go to <build>/screenshots, or to the folder named by
// FABLEMOOR_SCREENSHOT_DIR.

#include "sync/SyncSummary.h"
#include "tests/support/GreekCatalogue.h"
#include "tests/ui/MainWindowHarness.h"

#include <QDir>
#include <QQuickItem>
#include <QTranslator>
#include <QtTest>

namespace {

QString outputDir()
{
    QString dir = qEnvironmentVariable("FABLEMOOR_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        const QString build = qEnvironmentVariable("FABLEMOOR_BUILD_DIR");
        dir = (build.isEmpty() ? QDir::currentPath() : build) + QStringLiteral("/screenshots");
    }
    QDir().mkpath(dir);
    return dir;
}

QString sample(const QString &name)
{
    return QUrl::fromLocalFile(QFINDTESTDATA("data/characters/" + name + ".png")).toString();
}

} // namespace

class Screenshots : public QObject
{
    Q_OBJECT

private slots:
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
            const QString suffix = QString(language) == "el" ? QStringLiteral("-el") : QString();
            QTest::newRow(qPrintable("success, eject" + suffix))
                << "success-eject" + suffix << language << QSize(1024, 768)
                << QStringList{"ejectable", "home", "success", "copied"};
            QTest::newRow(qPrintable("success, ejected" + suffix))
                << "success-ejected" + suffix << language << QSize(1024, 768)
                << QStringList{"ejectable", "home", "success", "copied", "eject:done"};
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
        QTest::newRow("what is on the box, large sizes, Greek")
            << "home-box-large-el"
            << "el" << QSize(1024, 768) << QStringList{"box-large", "home"};
        // The words behind each badge, on hover of tiles 0 (all), 1 (some)
        // and 2 (none).
        for (const char *language : {"en", "el"}) {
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
        QTest::newRow("keyboard in the code field, Greek")
            << "keys-code-el"
            << "el" << QSize(1024, 768) << QStringList{"home", "key:Tab", "key:Tab"};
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

    void screen()
    {
        QFETCH(QString, file);
        QFETCH(QString, language);
        QFETCH(QSize, window);
        QFETCH(QStringList, script);

        QTranslator greek;
        if (language == "el") {
            if (GreekCatalogue::load(&greek))
                QCoreApplication::installTranslator(&greek);
            else
                qWarning("no Greek catalogue at %s; texts stay English",
                         qPrintable(GreekCatalogue::path()));
        }

        MainWindowHarness::Geometry geometry;
        geometry.width = window.width();
        geometry.height = window.height();
        MainWindowHarness h(geometry);
        QVector<StandInCharacterModel::Row> rows;
        const QStringList names = {"fox", "bear", "owl", "rabbit", "penguin", "cat", "frog"};
        // With "box": all, some and none of the characters' files on the box.
        const QStringList boxStates = {"all", "some", "none", "all", "none", "some", ""};
        const bool box = script.contains("box") || script.contains("box-large");
        // The names the tooltip and the removal confirmation show.
        const QStringList titles = language == "el"
            ? QString::fromUtf8("Αλεπού,Αρκούδα,Κουκουβάγια,Κουνέλι,Πιγκουίνος,Γάτα,Βάτραχος")
                  .split(',')
            : QStringLiteral("Fox,Bear,Owl,Rabbit,Penguin,Cat,Frog").split(',');
        for (int i = 0; i < names.size(); ++i)
            rows.append({i + 1, sample(names.at(i)), i == 0 || i == 2 || i == 3,
                         box ? boxStates.at(i) : QString(), titles.at(i)});
        h.model().setRows(rows);
        QVERIFY(h.load());
        h.engine().retranslate();
        if (language == "el") {
            h.root()->setProperty("selectedLanguage", "el");
            h.root()->setProperty("santaTitle", "images/vad-areri-el.png");
            h.root()->setProperty("myStoriesTitle", "images/my-stories-el.png");
        }
        h.root()->setProperty("joker_image", sample("elf"));
        h.root()->setProperty("joker_loaded", true);

        // The pointer starts away from every button, whatever the last
        // screen left hovered.
        h.hover(QPoint(2, 766));
        QQuickItem *home = nullptr;
        for (const QString &step : script) {
            if (step == "box") {
                h.root()->setProperty("boxFreeSpace", 1.23e9);
                h.root()->setProperty("boxMissingSpace", 3.5e8);
            } else if (step == "ejectable") {
                h.root()->setProperty("boxEjectable", true);
            } else if (step.startsWith("eject:")) {
                h.root()->setProperty("ejectState", step.mid(6));
            } else if (step == "box-fits") {
                h.root()->setProperty("boxFreeSpace", 1.23e9);
                h.root()->setProperty("boxMissingSpace", 0.0);
                h.root()->setProperty("boxSelectionSpace", 3.5e8);
            } else if (step == "box-large") {
                h.root()->setProperty("boxFreeSpace", 987.6e6);
                h.root()->setProperty("boxMissingSpace", 12.34e9);
            } else if (step == "inventory") {
                h.publishBoxInventory();
            } else if (step == "home") {
                home = h.showHomepage();
                QVERIFY(home);
            } else if (step == "code") {
                h.click(home->property("textInput").value<QQuickItem *>());
                for (char c : QByteArray("SNOW-42"))
                    QTest::keyClick(h.window(), c);
            } else if (step == "hover") {
                h.hover(
                    MainWindowHarness::centreOf(home->property("selectAll").value<QQuickItem *>()));
            } else if (step == "hover-retry") {
                h.hover(MainWindowHarness::centreOf(h.byId("internetErrorFeedback")
                                                        ->property("retryButton")
                                                        .value<QQuickItem *>()));
            } else if (step == "hover-retry-error") {
                h.hover(MainWindowHarness::centreOf(
                    h.byId("negativeFeedback")->property("retryButton").value<QQuickItem *>()));
            } else if (step == "copied") {
                h.callRoot("showSuccessDetail",
                           {SyncSummary::copied(12, 1200, qint64(4500.7e6), 3900000,
                                                SyncSummary::localeOf(language))});
            } else if (step == "not-copied") {
                const bool el = language == "el";
                h.callRoot("syncStop");
                h.callRoot(
                    "error",
                    {QStringLiteral("An error has occurred"),
                     QCoreApplication::translate(
                         "main", "%n file(s) could not be copied to the box. Please try again.",
                         nullptr, 1024)});
                const QVector<SyncSummary::Group> groups = el
                    ? QVector<SyncSummary::Group>{{QString::fromUtf8("Η σκαντζόχοιρος Χέιζελ"),
                                                   1000},
                                                  {QString::fromUtf8("Η κουκουβάγια Λούνα"), 12},
                                                  {QString::fromUtf8("Ο βοσκός των σύννεφων"), 3},
                                                  {QString::fromUtf8("Η Μαρίνα των κυμάτων"), 2},
                                                  {QString::fromUtf8("Ο καθηγητής Τοκ"), 1}}
                    : QVector<SyncSummary::Group>{{"Pip and the Lighthouse", 1000},
                                                  {"Hazel the Hedgehog", 12},
                                                  {"The Cloud Shepherd", 3},
                                                  {"Marina of the Waves", 2},
                                                  {"Professor Tock", 1}};
                h.callRoot("showErrorDetail",
                           {QVariantMap{
                               {"line",
                                SyncSummary::notCopied(groups, 6, SyncSummary::localeOf(language))},
                               {"retry", true}}});
            } else if (step == "interrupted-line") {
                h.callRoot("showErrorDetail",
                           {QVariantMap{{"line",
                                         SyncSummary::interrupted(1200, 1500,
                                                                  SyncSummary::localeOf(language))},
                                        {"retry", false}}});
            } else if (step.startsWith("hover-tile-")) {
                QQuickItem *grid = home->findChild<QQuickItem *>("charactersGrid");
                QQuickItem *tile = nullptr;
                QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, tile),
                                          Q_ARG(int, step.section('-', 2).toInt()));
                QVERIFY(tile);
                h.hover(MainWindowHarness::centreOf(tile) - QPoint(10, 0));
                QTest::qWait(1000); // the tooltip's delay
            } else if (step == "remove-confirm") {
                QQuickItem *grid = home->findChild<QQuickItem *>("charactersGrid");
                QQuickItem *tile = nullptr;
                QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, tile),
                                          Q_ARG(int, 0));
                QVERIFY(tile);
                // Fox's two small files, as a new user tried it.
                StandInBoxInventory &inventory = h.publishBoxInventory();
                inventory.planFiles = 2;
                inventory.planBytes = 786e3;
                QVERIFY(QMetaObject::invokeMethod(tile, "askRemoval"));
            } else if (step == "scroll") {
                QObject *flickable = h.itemById("stackView")->parentItem()->parentItem();
                flickable->setProperty("contentX", 1024 - window.width());
                flickable->setProperty("contentY", 768 - window.height());
            } else if (step.startsWith("key:")) {
                const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
                const int key = keys.keyToValue(("Key_" + step.mid(4)).toLatin1().constData());
                QVERIFY2(key != -1, qPrintable(step));
                QTest::keyClick(h.window(), Qt::Key(key));
                QTest::qWait(50); // a menu opens and closes through the event loop
            } else if (step == "downloading") {
                h.callRoot("setSyncText", {QStringLiteral("Downloading files...")});
                h.callRoot("updateProgressBar", {QVariant(42.5f)});
                h.callRoot("updateSingleFileProgressBar", {QVariant(71.0f)});
                // The longest line: a long name, thousands of files and
                // megabytes, hours left.
                const bool el = language == "el";
                h.callRoot("showDownloadDetail",
                           {QVariantMap{{"name",
                                         el ? QString::fromUtf8("Καπετάν Βάτος")
                                            : QStringLiteral("Captain Bramble")},
                                        {"file", 1203},
                                        {"files", 2048},
                                        {"bytesDone", 1204.5e6},
                                        {"bytesTotal", 2834.2e6},
                                        {"timeLeft",
                                         el ? QString::fromUtf8("περίπου 1 ώρ. 10 λεπ.")
                                            : QStringLiteral("about 1 h 10 min")}}});
            } else if (step == "retrying") {
                // The longest reason, the longest name.
                const bool el = language == "el";
                h.callRoot("showDownloadDetail",
                           {QVariantMap{{"name",
                                         el ? QString::fromUtf8("Καπετάν Βάτος")
                                            : QStringLiteral("Captain Bramble")},
                                        {"file", 1203},
                                        {"files", 2048},
                                        {"bytesDone", 1204.5e6},
                                        {"bytesTotal", 2834.2e6},
                                        {"timeLeft", QString()},
                                        {"retryIn", 30},
                                        {"retryReason", QStringLiteral("service")}}});
            } else if (step == "success") {
                h.callRoot("syncStop");
                h.callRoot(
                    "success",
                    {QStringLiteral("Synchronization complete"),
                     QStringLiteral("All files has been downloaded to the device. Disconnect the "
                                    "box from the computer and Enjoy your listening!")});
            } else if (step == "success-nothing") {
                h.callRoot("success",
                           {QStringLiteral("Synchronization complete"),
                            QStringLiteral("No more operations required")});
            } else if (step == "error") {
                h.callRoot(
                    "error",
                    {QStringLiteral("Error"), QStringLiteral("Synchronization interrupted")});
            } else if (step == "error-code") {
                h.callRoot("error",
                           {QStringLiteral("An error has occurred"),
                            QStringLiteral("Please verify custom code")});
            } else if (step == "error-too-large") {
                h.callRoot("error",
                           {QStringLiteral("An error has occurred"),
                            QStringLiteral("The story service sent more data than expected. Please "
                                           "try again later.")});
            } else {
                QVERIFY2(h.callRoot(step.toUtf8().constData()), qPrintable(step));
            }
        }

        // Let hover effects and image loads settle, then draw one more frame.
        QTest::qWait(300);
        const QImage image = h.window()->grabWindow();
        QCoreApplication::removeTranslator(&greek);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), window);
        const QString path = outputDir() + "/" + file + ".png";
        QVERIFY2(image.save(path), qPrintable(path));
        qInfo("wrote %s", qPrintable(path));
    }
};

QTEST_MAIN(Screenshots)
#include "screenshots.moc"
