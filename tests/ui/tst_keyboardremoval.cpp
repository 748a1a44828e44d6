// Removing a character's stories from the keyboard: the tile's menu from
// the menu key or Shift+F10, the confirmation from Delete, the focus inside
// it and back on the tile after, and the ring of the tile whose menu is open.

#include "tests/ui/KeyboardFixture.h"

#include <QQuickItem>
#include <QtTest>

class TestKeyboardRemoval : public QObject, KeyboardFixture
{
    Q_OBJECT

private slots:
    void init() { start(); }
    void cleanup() { stop(); }

    // The removal of a character's stories, from the keyboard: the menu key
    // and Shift+F10 open the tile's menu, Delete the confirmation; in it Tab
    // goes between "Cancel" (focused first) and "Remove".
    void removalFromTheKeyboard_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("tile");
        // Still up: the removal runs, or keys did not close it.
        QTest::addColumn<bool>("shown");
        const QStringList none;
        const QStringList removes{"boxInventory.removeCharacter(1101)"};

        QTest::newRow("menu key, Return, Tab, Return removes")
            << QStringList{"Menu", "Return", "Tab", "Return"} << removes << 0 << true;
        QTest::newRow("Shift+F10, Return, Tab, Space removes")
            << QStringList{"Shift+F10", "Return", "Tab", "Space"} << removes << 0 << true;
        QTest::newRow("Delete, Shift+Tab, Return removes")
            << QStringList{"Delete", "Shift+Tab", "Return"} << removes << 0 << true;
        QTest::newRow("Delete, Escape cancels")
            << QStringList{"Delete", "Escape"} << none << 0 << false;
        QTest::newRow("Return on Cancel cancels")
            << QStringList{"Delete", "Return"} << none << 0 << false;
        QTest::newRow("Tab goes round: Tab, Tab, Return cancels")
            << QStringList{"Delete", "Tab", "Tab", "Return"} << none << 0 << false;
        QTest::newRow("menu key, Escape leaves the menu")
            << QStringList{"Menu", "Escape"} << none << 0 << false;
        QTest::newRow("nothing beneath the confirmation reacts")
            << QStringList{"Delete", "Right", "Ctrl+A", "End", "Delete"} << none << 0 << true;
        QTest::newRow("some on the box can be removed")
            << QStringList{"Right", "Right", "Delete", "Tab", "Return"}
            << QStringList{"boxInventory.removeCharacter(1115)"} << 2 << true;
        QTest::newRow("none on the box: no menu, no confirmation")
            << QStringList{"Right", "Menu", "Shift+F10", "Delete", "Return"}
            << QStringList{"userActions.verifySelected()"} << 1 << false;
        QTest::newRow("not known: no menu, no confirmation")
            << QStringList{"End", "Menu", "Delete", "Space"}
            << QStringList{"characterModel.filterItem(136)"} << 5 << false;
    }

    void removalFromTheKeyboard()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, calls);
        QFETCH(int, tile);
        QFETCH(bool, shown);

        StandInBoxInventory &inventory = h->publishBoxInventory();
        const QVector<StandInCharacterModel::Row> rows = withBadges();

        for (const QString &key : keys) {
            press({key});
            QTest::qWait(50); // a menu opens and closes through the event loop
        }
        QCOMPARE(h->log().calls(), calls);
        // One confirmation for the page, made when first asked for.
        QObject *confirm = home->findChild<QObject *>("removeFromBox");
        QCOMPARE(home->findChildren<QObject *>("removeFromBox").size(), confirm ? 1 : 0);
        if (shown)
            QVERIFY(confirm);
        if (confirm)
            QTRY_COMPARE(confirm->property("visible").toBool(), shown);
        if (shown) {
            const bool removing = !calls.isEmpty();
            QCOMPARE(confirm->property("removing").toBool(), removing);
            QCOMPARE(focusedName(), QStringLiteral("elsewhere"));
            // The title names the tile's character.
            QQuickItem *panel = confirm->findChild<QQuickItem *>("removeFromBoxPanel");
            QCOMPARE(panel->property("titleText").toString(),
                     "Remove " + rows.at(tile).title + "'s stories from the box?");
            if (!removing) {
                // Focus inside, on "Cancel", with its ring.
                QQuickItem *cancel = confirm->findChild<QQuickItem *>("removeCancel");
                QVERIFY(cancel->hasActiveFocus());
                QVERIFY(ringIn(cancel)->isVisible());
                press({"Escape"});
            } else {
                QTRY_COMPARE(panel->property("messageText").toString(), "Removing...");
                emit inventory.removalFinished(1000 + rows.at(tile).id, true);
            }
            QTRY_VERIFY(!confirm->property("visible").toBool());
        }
        // The focus is back on the tile.
        QTRY_COMPARE(focusedName(), QStringLiteral("grid"));
        QCOMPARE(grid()->property("currentIndex").toInt(), tile);
        QVERIFY(ringIn(this->tile(tile)->property("button").value<QQuickItem *>())->isVisible());
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    // The list reloaded while the confirmation shows takes the confirmation
    // with its tile: the keys reach the page again.
    void confirmationGoneWithItsTile()
    {
        h->publishBoxInventory();
        const QVector<StandInCharacterModel::Row> rows = withBadges();
        press({"Delete"});
        QObject *confirm = home->findChild<QObject *>("removeFromBox");
        QVERIFY(confirm);
        QTRY_VERIFY(confirm->property("visible").toBool());
        QCOMPARE(focusedName(), QStringLiteral("elsewhere"));
        h->model().setRows(rows);
        QTRY_COMPARE(focusedName(), QStringLiteral("grid"));
        press({"Right", "Space"});
        QCOMPARE(h->log().calls(), QStringList{"characterModel.filterItem(108)"});
        // The next overlay gives the focus back where it was then.
        press({"Tab"});
        QVERIFY(h->callRoot("error", {QStringLiteral("T"), QStringLiteral("M")}));
        press({"Escape"});
        QCOMPARE(focusedName(), QStringLiteral("selectAll"));
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    // The tile whose menu is open keeps its ring, from the keyboard and from
    // a right click alike, and the page has one menu for all tiles.
    void menuKeepsTheTilesRing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("menu key") << "Menu";
        QTest::newRow("right click") << "click";
    }

    void menuKeepsTheTilesRing()
    {
        QFETCH(QString, how);
        h->publishBoxInventory();
        withBadges();
        QCOMPARE(home->findChildren<QObject *>("boxMenu").size(), 0);
        for (int index : {0, 2}) {
            QQuickItem *button = tile(index)->property("button").value<QQuickItem *>();
            if (how == "Menu") {
                press({"Home"});
                for (int i = 0; i < index; ++i)
                    press({"Right"});
                press({"Menu"});
            } else {
                QTest::mouseClick(h->window(), Qt::RightButton, Qt::NoModifier,
                                  MainWindowHarness::centreOf(button));
            }
            QObject *menu = home->findChild<QObject *>("boxMenu");
            QVERIFY(menu);
            QTRY_VERIFY(menu->property("opened").toBool());
            QCOMPARE(menu->property("tile").value<QQuickItem *>(), tile(index));
            QVERIFY(focusedName() != QLatin1String("grid"));
            QVERIFY(ringIn(button)->isVisible());
            QVERIFY(!ringIn(tile(index == 0 ? 2 : 0)->property("button").value<QQuickItem *>())
                         ->isVisible());
            press({"Escape"});
            QTRY_VERIFY(!menu->property("visible").toBool());
        }
        QCOMPARE(home->findChildren<QObject *>("boxMenu").size(), 1);
        QCOMPARE(h->log().calls(), QStringList());
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }
};

QTEST_MAIN(TestKeyboardRemoval)
#include "tst_keyboardremoval.moc"
