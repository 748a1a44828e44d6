// What the home page shows of the box: the badge of each tile, the removal
// of a character's stories and the room texts.

#include "tests/ui/HomePageFixture.h"

#include <QtTest>

class TestHomeBox : public QObject, HomePageFixture
{
    Q_OBJECT

    // Asks for the removal of a tile's stories as Delete does.
    QObject *openConfirmation(int index)
    {
        QObject *tileItem = tile(index);
        if (!QMetaObject::invokeMethod(tileItem, "askRemoval"))
            return nullptr;
        QObject *confirm = home->findChild<QObject *>("removeFromBox");
        if (confirm)
            [&] { QTRY_VERIFY(confirm->property("opened").toBool()); }();
        return confirm;
    }

private slots:
    void cleanup() { stop(); }

    void boxBadgeFollowsTheRow_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("not known") << "";
        QTest::newRow("all") << "all";
        QTest::newRow("some") << "some";
        QTest::newRow("none") << "none";
    }

    void boxBadgeFollowsTheRow()
    {
        QFETCH(QString, state);
        QVector<StandInCharacterModel::Row> rows = sixRows();
        rows[1].boxState = state;
        rows[1].filtered = true;
        start(rows);
        QQuickItem *badge = inTile(tile(1), "boxBadge");
        QCOMPARE(badge->isVisible(), !state.isEmpty());
        if (!state.isEmpty()) {
            QCOMPARE(shownSource(badge), QUrl("qrc:/images/on-box-" + state + ".png"));
            QTRY_COMPARE(badge->property("status").toInt(), 1 /* Ready */);
            QCOMPARE(badge->mapRectToScene(QRectF(0, 0, badge->width(), badge->height())),
                     QRectF(237 + 153 + 102, 263 + 8, 20, 20));
        }
        // The selection marker is left as it is.
        QVERIFY(inTile(tile(1), "rectangle2")->isVisible());
        QVERIFY(!inTile(tile(0), "boxBadge")->isVisible());
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    // One tooltip for the page: over the tile the pointer rests on, or the
    // tile the keyboard is at, the character's name and the badge's meaning.
    void tileToolTip_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("byKeyboard");
        QTest::addColumn<QString>("text");
        QTest::newRow("all, hover")
            << "all"
            << "Bear" << false << "Bear\nAll of this character's stories are on the box";
        QTest::newRow("some, keyboard")
            << "some"
            << "Bear" << true << "Bear\nSome of this character's stories are on the box";
        QTest::newRow("none, keyboard")
            << "none"
            << "Bear" << true << "Bear\nNone of this character's stories are on the box";
        QTest::newRow("not known: the name alone") << ""
                                                   << "Bear" << false << "Bear";
        QTest::newRow("no name, not known: nothing") << ""
                                                     << "" << true << "";
    }

    void tileToolTip()
    {
        QFETCH(QString, state);
        QFETCH(QString, title);
        QFETCH(bool, byKeyboard);
        QFETCH(QString, text);
        QVector<StandInCharacterModel::Row> rows = sixRows();
        rows[1].boxState = state;
        rows[1].title = title;
        start(rows);
        // Made when first needed.
        QVERIFY(!home->findChild<QObject *>("tileToolTip"));
        if (byKeyboard)
            QTest::keyClick(h->window(), Qt::Key_Right);
        else
            h->hover(MainWindowHarness::centreOf(tile(1)) - QPoint(10, 0));
        QObject *tip = home->findChild<QObject *>("tileToolTip");
        if (text.isEmpty()) {
            QTest::qWait(800);
            QVERIFY(!tip || !tip->property("visible").toBool());
            return;
        }
        QVERIFY(tip);
        QTRY_VERIFY(tip->property("visible").toBool());
        QCOMPARE(tip->property("text").toString(), text);
        QCOMPARE(tip->property("parent").value<QQuickItem *>(), tile(1));
        // Gone once the pointer or the keyboard moves on, and over the next
        // tile for the next one: the same tooltip.
        if (byKeyboard)
            QTest::keyClick(h->window(), Qt::Key_Tab);
        else
            h->hover(QPoint(2, 766));
        QTRY_VERIFY(!tip->property("visible").toBool());
        QCOMPARE(home->findChildren<QObject *>("tileToolTip").size(), 1);
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    // The removal confirmation: the character's name and picture, its files
    // in words with a real plural, the room in the page's number format.
    void removalConfirmationReads_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("files");
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("message");
        const QString nbsp = QStringLiteral("\u00a0");
        QTest::newRow("two small files")
            << "en" << 2 << 786e3 << "2 files, less than 1" + nbsp + "MB of room freed on the box";
        QTest::newRow("one file") << "en" << 1 << 4.2e6
                                  << "1 file, 4" + nbsp + "MB of room freed on the box";
        QTest::newRow("rounded down")
            << "en" << 4 << 12.7e6 << "4 files, 12" + nbsp + "MB of room freed on the box";
        QTest::newRow("thousands, gigabytes")
            << "en" << 1200 << 2.56e9 << "1,200 files, 2.5" + nbsp + "GB of room freed on the box";
        // The Greek catalogue is not loaded here: Greek numbers, English words.
        QTest::newRow("Greek number format")
            << "el" << 1200 << 2.56e9 << "1.200 files, 2,5" + nbsp + "GB of room freed on the box";
    }

    void removalConfirmationReads()
    {
        QFETCH(QString, language);
        QFETCH(int, files);
        QFETCH(double, bytes);
        QFETCH(QString, message);
        QVector<StandInCharacterModel::Row> rows = sixRows();
        rows[0].boxState = "all";
        rows[0].title = "Fox";
        rows[0].characterImage = "qrc:/images/good.png";
        start(rows);
        StandInBoxInventory &inventory = h->publishBoxInventory();
        inventory.planFiles = files;
        inventory.planBytes = bytes;
        h->root()->setProperty("selectedLanguage", language);
        QObject *confirm = openConfirmation(0);
        QQuickItem *panel = confirm->findChild<QQuickItem *>("removeFromBoxPanel");
        QCOMPARE(panel->property("titleText").toString(), "Remove Fox's stories from the box?");
        QCOMPARE(panel->property("messageText").toString(), message);
        // The character's own picture, not the box's.
        QCOMPARE(shownSource(confirm->findChild<QObject *>("removeCharacterImage")),
                 QUrl(rows[0].characterImage));
        // "Remove" is not dressed as the page's main action: no filled
        // button, and its words readable on what it sits on.
        QQuickItem *remove = confirm->findChild<QQuickItem *>("removeConfirm");
        QQuickItem *background = remove->childItems().first();
        const QColor fill = background->property("color").value<QColor>();
        QCOMPARE(fill, QColor(Qt::white));
        QVERIFY(contrast(background->childItems().first()->property("color").value<QColor>(),
                         fill) >= 4.5);
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    // Escape, the close button and "Cancel" each leave it without removing.
    void removalConfirmationCancels_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close button") << "removeClose";
        QTest::newRow("Cancel") << "removeCancel";
    }

    void removalConfirmationCancels()
    {
        QFETCH(QString, how);
        QVector<StandInCharacterModel::Row> rows = sixRows();
        rows[0].boxState = "some";
        start(rows);
        h->publishBoxInventory();
        QObject *confirm = openConfirmation(0);
        if (how == "Escape") {
            QTest::keyClick(h->window(), Qt::Key_Escape);
        } else {
            QQuickItem *button = confirm->findChild<QQuickItem *>(how);
            QVERIFY(button);
            h->click(button);
        }
        QTRY_VERIFY(!confirm->property("visible").toBool());
        QVERIFY(!confirm->property("removing").toBool());
        QCOMPARE(h->log().calls(), QStringList());
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    // The page has one confirmation and one tile menu, made when first
    // needed, whichever tile asks.
    void oneConfirmationAndOneMenuForThePage()
    {
        QVector<StandInCharacterModel::Row> rows = sixRows();
        rows[0].boxState = "all";
        rows[2].boxState = "some";
        start(rows);
        h->publishBoxInventory();
        QCOMPARE(home->findChildren<QObject *>("removeFromBox").size(), 0);
        QCOMPARE(home->findChildren<QObject *>("boxMenu").size(), 0);
        for (int index : {0, 2, 0}) {
            QObject *confirm = openConfirmation(index);
            QCOMPARE(confirm->property("characterId").toInt(), 1000 + rows.at(index).id);
            QTest::keyClick(h->window(), Qt::Key_Escape);
            QTRY_VERIFY(!confirm->property("visible").toBool());
        }
        QCOMPARE(home->findChildren<QObject *>("removeFromBox").size(), 1);
        // No tile holds a menu or a confirmation of its own.
        for (int index = 0; index < rows.size(); ++index) {
            QVERIFY(!tile(index)->findChild<QObject *>("removeFromBox"));
            QVERIFY(!tile(index)->findChild<QObject *>("boxMenu"));
        }
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    void roomTexts_data()
    {
        // Bytes free, missing and added by the selection as the native side
        // sets them; the texts in the language's number format (the Greek
        // catalogue is not loaded here, so the words stay English). Empty:
        // the text is hidden.
        QTest::addColumn<QString>("language");
        QTest::addColumn<double>("free");
        QTest::addColumn<double>("missing");
        QTest::addColumn<double>("selection");
        QTest::addColumn<QString>("freeText");
        QTest::addColumn<QString>("missingText");
        QTest::addColumn<QString>("fitsText");
        const QString nbsp = QStringLiteral("\u00a0");
        QTest::newRow("no box") << "en" << -1.0 << 0.0 << 5e6 << ""
                                << ""
                                << "";
        QTest::newRow("English") << "en" << 1.23e9 << 3.5e8 << 1.58e9 << "1.2" + nbsp + "GB free"
                                 << "Needs 350" + nbsp + "MB more room on the box"
                                 << "";
        QTest::newRow("Greek number format")
            << "el" << 1.23e9 << 12.34e9 << 13.57e9 << "1,2" + nbsp + "GB free"
            << "Needs 12,4" + nbsp + "GB more room on the box"
            << "";
        QTest::newRow("free rounds down, missing up")
            << "en" << 1.29e9 << 1.21e9 << 2.5e9 << "1.2" + nbsp + "GB free"
            << "Needs 1.3" + nbsp + "GB more room on the box"
            << "";
        QTest::newRow("just below a gigabyte")
            << "en" << 999.9e6 << 999.5e6 << 2e9 << "999" + nbsp + "MB free"
            << "Needs 1.0" + nbsp + "GB more room on the box"
            << "";
        QTest::newRow("one byte short, an empty box")
            << "en" << 0.0 << 1.0 << 1.0 << "0" + nbsp + "MB free"
            << "Needs 1" + nbsp + "MB more room on the box"
            << "";
        QTest::newRow("little room is not none")
            << "en" << 786e3 << 0.0 << 0.0 << "less than 1" + nbsp + "MB free"
            << ""
            << "";
        // The selection fits: how much it adds and the room left afterwards.
        QTest::newRow("it fits") << "el" << 5e8 << 0.0 << 3.5e8 << "500" + nbsp + "MB free"
                                 << ""
                                 << "Selection 350" + nbsp + "MB · fits\n150" + nbsp + "MB left";
        QTest::newRow("it just fits")
            << "en" << 1.2e9 << 0.0 << 1.1995e9 << "1.2" + nbsp + "GB free"
            << ""
            << "Selection 1.2" + nbsp + "GB · fits\nless than 1" + nbsp + "MB left";
        QTest::newRow("nothing to copy") << "en" << 5e8 << 0.0 << 0.0 << "500" + nbsp + "MB free"
                                         << ""
                                         << "";
    }

    void roomTexts()
    {
        QFETCH(QString, language);
        QFETCH(double, free);
        QFETCH(double, missing);
        QFETCH(double, selection);
        QFETCH(QString, freeText);
        QFETCH(QString, missingText);
        QFETCH(QString, fitsText);
        start({});
        h->root()->setProperty("selectedLanguage", language);
        h->root()->setProperty("boxFreeSpace", free);
        h->root()->setProperty("boxMissingSpace", missing);
        h->root()->setProperty("boxSelectionSpace", selection);
        QQuickItem *freeItem = formItem("side_free_space");
        QQuickItem *missingItem = formItem("side_room_needed");
        QQuickItem *fitsItem = formItem("side_fits");
        QCOMPARE(freeItem->isVisible(), !freeText.isEmpty());
        QCOMPARE(missingItem->isVisible(), !missingText.isEmpty());
        QCOMPARE(fitsItem->isVisible(), !fitsText.isEmpty());
        if (!freeText.isEmpty())
            QCOMPARE(freeItem->property("text").toString(), freeText);
        if (!missingText.isEmpty())
            QCOMPARE(missingItem->property("text").toString(), missingText);
        if (!fitsText.isEmpty())
            QCOMPARE(fitsItem->property("text").toString(), fitsText);
        // Each text on a chip of its own, legible: at least 4.5:1.
        const QList<QPair<QQuickItem *, QQuickItem *>> chips{
            {freeItem, formItem("side_free_space_chip")},
            {missingItem, formItem("side_room_needed_chip")},
            {fitsItem, formItem("side_fits_chip")}};
        for (const auto &chip : chips) {
            QCOMPARE(chip.second->isVisible(), chip.first->isVisible());
            const double ratio = contrast(chip.first->property("color").value<QColor>(),
                                          chip.second->property("color").value<QColor>());
            QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
            QVERIFY(chip.second
                        ->mapRectToScene(QRectF(0, 0, chip.second->width(), chip.second->height()))
                        .contains(chip.first->mapRectToScene(
                            QRectF(0, 0, chip.first->width(), chip.first->height()))));
        }
        // A text that does not fit its chip would lose its end.
        for (QQuickItem *item : {freeItem, missingItem, fitsItem})
            QVERIFY2(!item->isVisible() || !item->property("truncated").toBool(),
                     qPrintable(item->property("text").toString()));
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }
};

QTEST_MAIN(TestHomeBox)
#include "tst_homebox.moc"
