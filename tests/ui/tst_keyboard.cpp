// The window driven from the keyboard alone: moving between the home page's
// controls and pressing them, the overlays holding the focus, and the focus
// rings that show only while the keyboard is in use.

#include "tests/ui/KeyboardFixture.h"

#include <QQuickItem>
#include <QtTest>

// init() runs start() before every test function and data row, so each one begins on a fresh home
// page with nothing pressed.
class TestKeyboard : public QObject, KeyboardFixture
{
    Q_OBJECT

private slots:
    void init() { start(); }
    void cleanup() { stop(); }

    void firstTileHasTheFocusWhenTheHomePageShows()
    {
        // With nothing pressed, the grid holds the focus on tile 0.
        QCOMPARE(focusedName(), QStringLiteral("grid"));
        QCOMPARE(grid()->property("currentIndex").toInt(), 0);
    }

    void keysOnTheHomePage_data()
    {
        // Keys are pressed in order. The log must equal calls exactly, and focus and currentTile
        // describe where the keyboard ends up.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("currentTile");

        // Tile 0's row has id 101, tile 1's 108 and tile 5's 136. These ids identify which tile a
        // Space toggled.
        QTest::newRow("Space toggles the first tile")
            << QStringList{"Space"} << QStringList{"characterModel.filterItem(101)"} << "grid" << 0;
        QTest::newRow("Space twice toggles it back")
            << QStringList{"Space", "Space"}
            << QStringList{"characterModel.filterItem(101)", "characterModel.filterItem(101)"}
            << "grid" << 0;
        QTest::newRow("Right, then Space")
            << QStringList{"Right", "Space"} << QStringList{"characterModel.filterItem(108)"}
            << "grid" << 1;
        // Five Rights go 0 → 5. The step from 4 to 5 crosses from the last tile of the first row
        // to the start of the second.
        QTest::newRow("Right past the row's end reaches the next row")
            << QStringList{"Right", "Right", "Right", "Right", "Right", "Space"}
            << QStringList{"characterModel.filterItem(136)"} << "grid" << 5;
        // End jumps to tile 5, the last of six. Right there stays put, so Space still toggles 136.
        QTest::newRow("Right at the last tile stays")
            << QStringList{"End", "Right", "Space"} << QStringList{"characterModel.filterItem(136)"}
            << "grid" << 5;
        QTest::newRow("Left at the first tile stays")
            << QStringList{"Left", "Space"} << QStringList{"characterModel.filterItem(101)"}
            << "grid" << 0;
        // Down then Up returns to tile 0 and Right reaches 1. No Space is pressed, so nothing is
        // logged.
        QTest::newRow("Down and Up move by a row")
            << QStringList{"Down", "Up", "Right"} << QStringList{} << "grid" << 1;
        QTest::newRow("End, then Home")
            << QStringList{"End", "Home"} << QStringList{} << "grid" << 0;
        // Ctrl+A selects every tile through one model call and leaves currentIndex at 0.
        QTest::newRow("Ctrl+A selects all")
            << QStringList{"Ctrl+A"} << QStringList{"characterModel.filterAllElements()"} << "grid"
            << 0;
        QTest::newRow("Return synchronises")
            << QStringList{"Return"} << QStringList{"userActions.verifySelected()"} << "grid" << 0;
        // Enter is the keypad key and must act like Return.
        QTest::newRow("Enter synchronises")
            << QStringList{"Enter"} << QStringList{"userActions.verifySelected()"} << "grid" << 0;
        // The Tab order these rows rely on is grid, selectAll, textInput, synchronize, english,
        // then greek, wrapping back to grid.
        QTest::newRow("Tab reaches select all")
            << QStringList{"Tab", "Space"} << QStringList{"characterModel.filterAllElements()"}
            << "selectAll" << 0;
        // The field logs its text on each letter, and Return in it still synchronises. The focus
        // stays in the field.
        QTest::newRow("Tab, Tab reaches the code field, Return sends its code")
            << QStringList{"Tab", "Tab", "V", "A", "Return"}
            << QStringList{"userActions.updateJokerCode(V)", "userActions.updateJokerCode(VA)",
                           "userActions.verifySelected()"}
            << "textInput" << 0;
        // Inside the field, Space is typed into the text ("A ") and Ctrl+A does not select all
        // tiles, so no filterAllElements call appears.
        QTest::newRow("Space and Ctrl+A in the code field stay there")
            << QStringList{"Tab", "Tab", "A", "Space", "Ctrl+A"}
            << QStringList{"userActions.updateJokerCode(A)", "userActions.updateJokerCode(A )"}
            << "textInput" << 0;
        QTest::newRow("three Tabs reach synchronise")
            << QStringList{"Tab", "Tab", "Tab", "Space"}
            << QStringList{"userActions.verifySelected()"} << "synchronize" << 0;
        QTest::newRow("Tab wraps round to English")
            << QStringList{"Tab", "Tab", "Tab", "Tab", "Space"}
            << QStringList{"translator.translate(en)"} << "english" << 0;
        // Shift+Tab from the grid wraps backwards to greek, the last control in the order.
        QTest::newRow("Shift+Tab goes back to Greek")
            << QStringList{"Shift+Tab", "Space"} << QStringList{"translator.translate(el)"}
            << "greek" << 0;
        // Return on a language button synchronises instead of translating, so Return and Space
        // differ there.
        QTest::newRow("Shift+Tab, Shift+Tab, Return synchronises from a language")
            << QStringList{"Shift+Tab", "Shift+Tab", "Return"}
            << QStringList{"userActions.verifySelected()"} << "english" << 0;
        // Leaving the grid and coming back keeps currentIndex at 1, so Space toggles 108.
        QTest::newRow("Tab then Shift+Tab comes back to the same tile")
            << QStringList{"Right", "Tab", "Shift+Tab", "Space"}
            << QStringList{"characterModel.filterItem(108)"} << "grid" << 1;
    }

    void keysOnTheHomePage()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, calls);
        QFETCH(QString, focus);
        QFETCH(int, currentTile);
        press(keys);
        QCOMPARE(h->log().calls(), calls);
        QCOMPARE(focusedName(), focus);
        QCOMPARE(grid()->property("currentIndex").toInt(), currentTile);
    }

    void movingToTheSecondRowScrollsItIntoView()
    {
        QCOMPARE(grid()->property("contentY").toReal(), 0.0);
        // End moves to tile 5 in the second row. contentY must reach 130, exactly one 130 px row,
        // and Home brings it back to 0.
        press({"End"});
        QTRY_COMPARE(grid()->property("contentY").toReal(), 130.0);
        press({"Home"});
        QTRY_COMPARE(grid()->property("contentY").toReal(), 0.0);
    }

    void spaceOnATileShowsItChecked()
    {
        press({"Right", "Space"});
        // The model's own row 1 must read filtered true, not only the page.
        QCOMPARE(h->model().rows().at(1).filtered, true);
        QQuickItem *marker =
            MainWindowHarness::itemIn(tile(1)->property("button").value<QObject *>(), "rectangle2");
        // The marker is polled, as it may follow the model's report a little after the key.
        QTRY_VERIFY(marker->isVisible());
    }

    // The ring shows only once a key is used, and a mouse press hides it.
    void focusRingShowsOnlyWhileTheKeyboardIsInUse()
    {
        QQuickItem *ring0 = tile(0)->property("focusRing").value<QQuickItem *>();
        QQuickItem *ring1 = tile(1)->property("focusRing").value<QQuickItem *>();
        QVERIFY(ring0 && ring1);
        // The grid has the focus from the start, yet no ring shows until a key is pressed.
        QVERIFY(!ring0->isVisible());
        press({"Right"});
        QVERIFY(!ring0->isVisible());
        QVERIFY(ring1->isVisible());
        // Typing a character does not count as moving the focus.
        h->click(MainWindowHarness::centreOf(control("textInput")));
        QVERIFY(!ring1->isVisible());
        press({"X"});
        // The code field's ring is looked up in its parent item.
        QQuickItem *codeRing = ringIn(control("textInput")->parentItem());
        QVERIFY(codeRing);
        QVERIFY(!codeRing->isVisible());
        // Tab is a focus move, so rings come back: first on synchronize, then on the code field
        // after Shift+Tab.
        press({"Tab"});
        QCOMPARE(focusedName(), QStringLiteral("synchronize"));
        QVERIFY(ringIn(control("synchronize"))->isVisible());
        press({"Shift+Tab"});
        QVERIFY(codeRing->isVisible());
    }

    void keysInAnOverlay_data()
    {
        // show names the root function to call, overlay the item it shows and button the control
        // in that overlay expected to hold the focus.
        QTest::addColumn<QString>("show");
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("closes");

        QTest::newRow("Escape stops a synchronisation")
            << "syncStart"
            << "synchronize"
            << "closeButton" << QStringList{"Escape"} << QStringList{"userActions.interruptSync()"}
            << true;
        QTest::newRow("Space on the focused close button stops it too")
            << "syncStart"
            << "synchronize"
            << "closeButton" << QStringList{"Space"} << QStringList{"userActions.interruptSync()"}
            << true;
        // Only Escape and Space stop a synchronisation. Neither Return nor Enter does.
        QTest::newRow("Return does not stop a synchronisation")
            << "syncStart"
            << "synchronize"
            << "closeButton" << QStringList{"Return", "Enter"} << QStringList{} << false;
        // Keys that would act on the page behind are swallowed while the progress shows: none logs
        // a call or closes it.
        QTest::newRow("nothing beneath the progress reacts")
            << "syncStart"
            << "synchronize"
            << "closeButton" << QStringList{"Ctrl+A", "Right", "Tab", "Shift+Tab", "Home"}
            << QStringList{} << false;
        QTest::newRow("Escape closes the success screen")
            << "success"
            << "positiveFeedback"
            << "closeButton" << QStringList{"Escape"} << QStringList{} << true;
        QTest::newRow("Return closes the error screen")
            << "error"
            << "negativeFeedback"
            << "closeButton" << QStringList{"Return"} << QStringList{} << true;
        QTest::newRow("Return retries the internet check")
            << "internetError"
            << "internetErrorFeedback"
            << "retryButton" << QStringList{"Return"} << QStringList{"internetCheck.testInternet()"}
            << true;
        // The internet error stays up on Escape, and Tab keeps the focus on the retry button.
        QTest::newRow("Escape leaves the internet error up")
            << "internetError"
            << "internetErrorFeedback"
            << "retryButton" << QStringList{"Escape", "Tab"} << QStringList{} << false;
        // The connect view closes once Space asks for the box to be found.
        QTest::newRow("Space checks for the box")
            << "connectDeviceFeedback"
            << "connectDeviceView"
            << "connectButton" << QStringList{"Space"} << QStringList{"usbDeviceFinder.findBox()"}
            << true;
    }

    void keysInAnOverlay()
    {
        QFETCH(QString, show);
        QFETCH(QString, overlay);
        QFETCH(QString, button);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, calls);
        QFETCH(bool, closes);

        // The focus is first moved to selectAll, so the check after closing can tell a restored
        // focus from the grid's default.
        press({"Tab"});
        QCOMPARE(focusedName(), QStringLiteral("selectAll"));
        const QVariantList texts = {QStringLiteral("T"), QStringLiteral("M")};
        // The success and error screens are called with two texts. The other overlays are shown
        // with no arguments.
        const bool feedback = show == "success" || show == "error";
        QVERIFY(h->callRoot(show.toUtf8().constData(), feedback ? texts : QVariantList()));
        QQuickItem *o = h->itemById(overlay);
        QVERIFY(o->isVisible());
        // control() takes a dotted path, here the button inside the overlay.
        QVERIFY(control(overlay + "." + button)->hasActiveFocus());

        press(keys);
        QCOMPARE(h->log().calls(), calls);
        QCOMPARE(o->isVisible(), !closes);
        if (closes) {
            // The focus is back where it was.
            QCOMPARE(focusedName(), QStringLiteral("selectAll"));
        } else {
            QVERIFY(control(overlay + "." + button)->hasActiveFocus());
            QVERIFY(ringIn(control(overlay + "." + button))->isVisible());
        }
    }

    // The error after files of a run did not reach the box: the close cross
    // has the focus, Tab goes between it and "Try again", and Return or Space
    // presses the one with the focus. A plain error has no "Try again".
    void tryAgain_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("calls");
        const QStringList retries{"userActions.verifySelected()"};
        QTest::newRow("Tab, Return tries again") << true << QStringList{"Tab", "Return"} << retries;
        QTest::newRow("Tab, Space tries again") << true << QStringList{"Tab", "Space"} << retries;
        QTest::newRow("Shift+Tab, Return tries again")
            << true << QStringList{"Shift+Tab", "Return"} << retries;
        // The close cross has the focus first, so Return alone closes without retrying.
        QTest::newRow("Return closes") << true << QStringList{"Return"} << QStringList{};
        // With "Try again" offered, Tab alternates between the two buttons. Two Tabs land back on
        // close.
        QTest::newRow("Tab goes round: Tab, Tab, Space closes")
            << true << QStringList{"Tab", "Tab", "Space"} << QStringList{};
        // Escape closes the screen even with the focus on "Try again", and logs nothing.
        QTest::newRow("Escape on Try again closes")
            << true << QStringList{"Tab", "Escape"} << QStringList{};
        // Without "Try again", Tab has nowhere else to go and stays on close.
        QTest::newRow("not offered: Tab stays, Return closes")
            << false << QStringList{"Tab", "Return"} << QStringList{};
    }

    void tryAgain()
    {
        QFETCH(bool, offered);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, calls);

        press({"Tab"});
        QVERIFY(h->callRoot("error", {QStringLiteral("T"), QStringLiteral("M")}));
        // The detail map carries the line shown and whether a retry is offered.
        QVERIFY(
            h->callRoot("showErrorDetail",
                        {QVariantMap{{"line", QStringLiteral("Owl (1)")}, {"retry", offered}}}));
        QQuickItem *retry = control("negativeFeedback.retryButton");
        QCOMPARE(retry->isVisible(), offered);
        QVERIFY(control("negativeFeedback.closeButton")->hasActiveFocus());
        for (const QString &key : keys) {
            // Before each key that acts, the focused button must show its ring. For Return and
            // Space, the focus being on "Try again" must match a retry being expected. Escape is
            // left out, since it closes from either button.
            if (key == "Return" || key == "Space" || key == "Escape") {
                // The focus and its ring, just before the key that acts.
                const bool onRetry = retry->hasActiveFocus();
                QVERIFY(
                    ringIn(onRetry ? retry : control("negativeFeedback.closeButton"))->isVisible());
                if (key != "Escape")
                    QCOMPARE(onRetry, !calls.isEmpty());
            }
            press({key});
        }
        QCOMPARE(h->log().calls(), calls);
        // Every row ends with the screen closed and the focus back on selectAll, where Tab left it
        // before the error.
        QVERIFY(!h->itemById("negativeFeedback")->isVisible());
        QCOMPARE(focusedName(), QStringLiteral("selectAll"));
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    // "Eject the box" from the keyboard, on the success screen and on the
    // side panel: reached with Tab only while the box can be ejected, and
    // pressed with Space (Return on the success screen).
    void ejectFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("ejectable");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("calls");
        const QStringList ejects{"boxEjector.eject()"};
        QTest::newRow("success screen: Tab, Return")
            << "success" << true << QStringList{"Tab", "Return"} << ejects;
        QTest::newRow("success screen: Tab, Space")
            << "success" << true << QStringList{"Tab", "Space"} << ejects;
        QTest::newRow("success screen: Tab, Tab goes round to close")
            << "success" << true << QStringList{"Tab", "Tab", "Return"} << QStringList{};
        // With ejectable false the success screen has no eject button, so Tab stays on close and
        // Return closes.
        QTest::newRow("success screen, no box: Tab stays on close")
            << "success" << false << QStringList{"Tab", "Return"} << QStringList{};
        // When the box can be ejected, its button sits between synchronize and english. Four Tabs
        // land on it, and three Shift+Tabs from the grid pass greek and english to reach it.
        QTest::newRow("side panel: after synchronise, Space")
            << "home" << true << QStringList{"Tab", "Tab", "Tab", "Tab", "Space"} << ejects;
        QTest::newRow("side panel: Shift+Tab from the languages")
            << "home" << true << QStringList{"Shift+Tab", "Shift+Tab", "Shift+Tab", "Space"}
            << ejects;
        // With no box, the fourth Tab reaches english as in keysOnTheHomePage, so Space
        // translates.
        QTest::newRow("side panel, no box: passed over")
            << "home" << false << QStringList{"Tab", "Tab", "Tab", "Tab", "Space"}
            << QStringList{"translator.translate(en)"};
    }

    void ejectFromTheKeyboard()
    {
        QFETCH(QString, where);
        QFETCH(bool, ejectable);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, calls);
        const QStringList ejects{"boxEjector.eject()"};
        // boxEjectable is set before the success screen is shown, so the screen is built knowing
        // whether to offer eject.
        h->root()->setProperty("boxEjectable", ejectable);
        if (where == "success")
            QVERIFY(h->callRoot("success", {QStringLiteral("T"), QStringLiteral("M")}));
        press(keys);
        QCOMPARE(h->log().calls(), calls);
        if (calls == ejects) {
            // The outcome takes the button's place; the focus stays where
            // the keys still work.
            h->root()->setProperty("ejectState", "ejecting");
            if (where == "success")
                QTRY_VERIFY(control("positiveFeedback.closeButton")->hasActiveFocus());
            else
                QTRY_COMPARE(focusedName(), QStringLiteral("grid"));
        }
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    // Overlays over overlays: the topmost holds the focus, and the page gets
    // it back only once the last one is gone.
    void stackedOverlaysHandTheFocusOn()
    {
        // Tile 2 is made current before any overlay, to check that the grid's position comes back
        // too.
        press({"Right", "Right"});
        QVERIFY(h->callRoot("syncStart"));
        QVERIFY(h->callRoot("error", {QStringLiteral("T"), QStringLiteral("M")}));
        QVERIFY(control("negativeFeedback.closeButton")->hasActiveFocus());
        // Stopping the synchronisation beneath does not take the focus from the error above.
        QVERIFY(h->callRoot("syncStop"));
        QVERIFY(control("negativeFeedback.closeButton")->hasActiveFocus());
        press({"Escape"});
        QVERIFY(!h->itemById("negativeFeedback")->isVisible());
        // After Escape, the focus returns past both closed overlays to the grid, and currentIndex
        // is still 2.
        QCOMPARE(focusedName(), QStringLiteral("grid"));
        QCOMPARE(grid()->property("currentIndex").toInt(), 2);
        QCOMPARE(h->log().calls(), QStringList());
    }

    // An overlay made while a higher one shows goes beneath it: the higher
    // one keeps the focus, and hands it down when it closes.
    void overlayMadeBeneathLeavesTheFocusAbove()
    {
        press({"Tab"});
        QVERIFY(h->callRoot("connectDeviceFeedback"));
        QVERIFY(control("connectDeviceView.connectButton")->hasActiveFocus());
        // The progress overlay is opened after the connect view yet ends up beneath it, so the
        // connect button keeps the focus.
        QVERIFY(h->callRoot("syncStart"));
        QVERIFY(control("connectDeviceView.connectButton")->hasActiveFocus());
        QVERIFY(h->callRoot("closeConnectDevice"));
        // Closing the connect view hands the focus down to the progress overlay's close button.
        QVERIFY(control("synchronize.closeButton")->hasActiveFocus());
        QVERIFY(h->callRoot("syncStop"));
        // Once the last overlay is gone, the focus returns to selectAll, where it was before the
        // first one opened.
        QCOMPARE(focusedName(), QStringLiteral("selectAll"));
        QCOMPARE(h->log().calls(), QStringList());
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
