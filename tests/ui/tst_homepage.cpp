// The home page and the character tiles, driven through the real main
// window with a stand-in character list.

#include "tests/ui/MainWindowHarness.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>

namespace {

// QFINDTESTDATA locates data/characters/<name>.png for the test, and the path becomes a file URL
// string, the form in which tile image sources are later compared.
QString sampleImage(const QString &name)
{
    return QUrl::fromLocalFile(QFINDTESTDATA("data/characters/" + name + ".png")).toString();
}

QVector<StandInCharacterModel::Row> sixRows()
{
    // Six rows: five fill the first grid row, and the sixth starts a second one.
    const QStringList names = {"fox", "bear", "owl", "rabbit", "penguin", "cat"};
    QVector<StandInCharacterModel::Row> rows;
    for (int i = 0; i < names.size(); ++i)
        rows.append({101 + i * 7, sampleImage(names.at(i)), false});
    return rows;
}

// The picture an image shows. Qt 5 resolves a relative source when it is
// set, Qt 6 keeps it as written and resolves it against the document when
// loading; resolving it the same way here gives the one address on both.
QUrl shownSource(QObject *image)
{
    return qmlContext(image)->resolvedUrl(image->property("source").toUrl());
}

} // namespace

// Each test builds its own MainWindowHarness through start(), and cleanup() destroys it, so every
// data row gets a new window, model and call log.
class TestHomePage : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowHarness> h;
    // home is the page item returned by showHomepage(); it lives in the harness's window and is
    // cleared before that harness goes away.
    QQuickItem *home = nullptr;
    // m_tmp must stay declared before m_corrupt, because members are initialised in declaration
    // order and m_corrupt's path comes from m_tmp. The directory, and the file written there, last
    // as long as the test object.
    QTemporaryDir m_tmp;
    // A sample picture with one byte of its image data changed (its CRC
    // check fails).
    QString m_corrupt = m_tmp.filePath("corrupt.png");

    QQuickItem *exported(const char *name) const
    {
        // The home item exposes its buttons as properties; a name it lacks yields an invalid
        // QVariant, and so a null pointer.
        return home->property(name).value<QQuickItem *>();
    }
    // Any item of the home form by its id.
    // WCAG contrast ratio of two opaque colours.
    static double contrast(const QColor &a, const QColor &b)
    {
        auto luminance = [](const QColor &c) {
            auto channel = [](double v) {
                // Turns one sRGB channel in 0..1 into linear light, e.g. 1.0 gives 1.0 and 0.03
                // gives 0.03 / 12.92.
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                0.0722 * channel(c.blueF());
        };
        // The ratio is (lighter + 0.05) / (darker + 0.05) and lies between 1 and 21: white on
        // black gives 1.05 / 0.05 = 21, and equal colours give 1. Alpha is ignored.
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

    QQuickItem *formItem(const QString &id) const
    {
        // The exported English button is the starting object for itemIn, the way into the home
        // form's ids.
        return MainWindowHarness::itemIn(exported("english"), id);
    }
    // findChild searches recursively by objectName, so the grid is found however deep it sits
    // under home.
    QQuickItem *grid() const { return home->findChild<QQuickItem *>("charactersGrid"); }
    QQuickItem *tile(int index) const
    {
        QQuickItem *item = nullptr;
        // GridView's itemAtIndex returns the delegate for a model index, or null when that
        // delegate is not instantiated; a failed invoke also leaves item null.
        QMetaObject::invokeMethod(grid(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item),
                                  Q_ARG(int, index));
        return item;
    }
    static QQuickItem *inTile(QQuickItem *tile, const QString &id)
    {
        // A tile's ids are looked up from the object in its button property.
        return MainWindowHarness::itemIn(tile->property("button").value<QObject *>(), id);
    }

    void start(const QVector<StandInCharacterModel::Row> &rows)
    {
        // Assigning a new harness destroys any earlier one.
        h = std::make_unique<MainWindowHarness>();
        // The rows are given to the model before load, so the grid is created with them already
        // present.
        h->model().setRows(rows);
        QVERIFY(h->load());
        home = h->showHomepage();
        QVERIFY(home);
        // The grid's count is polled until it matches, e.g. 6 for sixRows() or 0 for {}, because
        // delegates can appear after load returns.
        QTRY_COMPARE(grid()->property("count").toInt(), rows.size());
        // Calls made while loading are discarded, so each test sees only the calls its own actions
        // cause.
        h->log().clear();
    }

private slots:
    void cleanup()
    {
        // home points into the harness's window, so it is cleared before reset() destroys the
        // harness.
        home = nullptr;
        h.reset();
    }

    void pageShowsWithoutWarnings()
    {
        start(sixRows());
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
        // The page fills 1024×768, the canvas that all the scene coordinates below are taken from.
        QCOMPARE(home->size(), QSizeF(1024, 768));
        QCOMPARE(home->property("title").toString(), QStringLiteral("Fablemoor"));
        QCOMPARE(formItem("version_text")->property("text").toString(), QStringLiteral("v1.2.3"));
    }

    void gridLaysOutFiveTilesARow()
    {
        start(sixRows());
        QQuickItem *g = grid();
        // The grid sits at (237, 263) in scene pixels and is 770 wide, room for five 153-wide
        // cells (765) but not six.
        QCOMPARE(g->mapRectToScene(QRectF(0, 0, g->width(), g->height())),
                 QRectF(237, 263, 770, 130));
        // Row order is the model's; the sixth tile opens a second row.
        const QList<QPointF> cells = {{0, 0}, {153, 0}, {306, 0}, {459, 0}, {612, 0}, {0, 130}};
        for (int i = 0; i < cells.size(); ++i) {
            QQuickItem *t = tile(i);
            QVERIFY2(t, qPrintable(QString::number(i)));
            // Positions are relative to the grid: multiples of 153 across, and 130 down for the
            // sixth tile.
            QCOMPARE(t->position(), cells.at(i));
            QCOMPARE(t->size(), QSizeF(153, 130));
            // Tile i must show row i's picture, which confirms that the model's order is kept.
            QCOMPARE(inTile(t, "image")->property("source").toString(),
                     h->model().rows().at(i).characterImage);
        }
    }

    void wheelScrollsToTheSecondRow()
    {
        start(sixRows());
        const QPoint inside = MainWindowHarness::centreOf(grid());
        // An angleDelta of -240 is two standard 120-unit notches downwards, delivered at the
        // grid's centre so that the grid is the item under the wheel.
        QWheelEvent wheel(inside, h->window()->mapToGlobal(inside), QPoint(), QPoint(0, -240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        wheel.setTimestamp(1000);
        QCoreApplication::sendEvent(h->window(), &wheel);
        // contentY is polled because the scroll may take effect after the event returns; any value
        // above 0 means the view moved past the top.
        QTRY_VERIFY(grid()->property("contentY").toReal() > 0);
    }

    void tileClickAsksTheModelToToggleItsRow_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("first") << 0;
        QTest::newRow("last of the first row") << 4;
    }

    void tileClickAsksTheModelToToggleItsRow()
    {
        QFETCH(int, index);
        start(sixRows());
        QQuickItem *t = tile(index);
        // Ids follow sixRows(): index 0 expects filterItem(101), and index 4 expects
        // filterItem(129).
        const int id = h->model().rows().at(index).id;
        // One of the two markers shows at a time: rectangle1 while the row is not selected,
        // rectangle2 once it is.
        QQuickItem *unselected = inTile(t, "rectangle1");
        QQuickItem *selected = inTile(t, "rectangle2");
        QVERIFY(unselected->isVisible());
        QVERIFY(!selected->isVisible());

        h->click(t->property("button").value<QQuickItem *>());
        QCOMPARE(h->log().calls(),
                 QStringList{QStringLiteral("characterModel.filterItem(%1)").arg(id)});
        // The marker follows the model's report, not the click.
        QVERIFY(!unselected->isVisible());
        QVERIFY(selected->isVisible());

        // A second click must toggle back, restoring the first state of both markers.
        h->click(t->property("button").value<QQuickItem *>());
        QVERIFY(unselected->isVisible());
        QVERIFY(!selected->isVisible());
    }

    void clickInTheGapBetweenTilesDoesNothing()
    {
        start(sixRows());
        // (140, 65) lies inside tile 0's 153-wide cell but off its clickable button, so no call
        // may be logged.
        h->click(MainWindowHarness::pointIn(tile(0), 140, 65));
        QCOMPARE(h->log().calls(), QStringList());
    }

    void tileWithABrokenImageShowsAPlaceholder_data()
    {
        QFile good(QFINDTESTDATA("data/characters/owl.png"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        QByteArray bytes = good.readAll();
        // The IDAT chunk type marks the image data; its offset must come after the PNG signature,
        // hence > 0.
        const int data = bytes.indexOf("IDAT");
        QVERIFY(data > 0);
        // Flips bits of the byte 20 past the chunk type, inside the chunk's data, and leaves the
        // file's size and chunk layout unchanged.
        bytes[data + 20] = char(bytes[data + 20] ^ 0x5a);
        QFile bad(m_corrupt);
        // The corrupt copy is written before any row runs, into m_tmp, so every row can refer to
        // it.
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write(bytes) == bytes.size());
        bad.close();

        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("image loads") << sampleImage("owl") << false;
        QTest::newRow("missing file")
            << QUrl::fromLocalFile("/nonexistent/owl.png").toString() << true;
        // A null source reads no file, so this row expects no warning.
        QTest::newRow("empty location") << QString() << true;
        QTest::newRow("corrupt picture") << QUrl::fromLocalFile(m_corrupt).toString() << true;
    }

    // A picture that cannot be shown gets the quiet placeholder, not a busy
    // indicator that never stops.
    void tileWithABrokenImageShowsAPlaceholder()
    {
        QFETCH(QString, source);
        QFETCH(bool, placeholder);
        // Only a failing load of a real location warns; the pattern covers the missing-file and
        // decoding messages, and ignoreMessage fails the row if no such warning arrives.
        if (placeholder && !source.isEmpty())
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(".*(Cannot open|Error decoding|corrupt|CRC).*"));
        // A single row with id 7 and the row's source.
        start({{7, source, false}});
        QQuickItem *t = tile(0);
        // Waits until the image leaves status 2: it ends Ready for the good picture, and Error or
        // Null for the others.
        QTRY_VERIFY(inTile(t, "image")->property("status").toInt() != 2 /* Loading */);
        // dummyBg must be hidden in every case, so no loading indicator remains once loading is
        // over.
        QVERIFY(!inTile(t, "dummyBg")->isVisible());
        QCOMPARE(inTile(t, "placeholder")->isVisible(), placeholder);
        // Pictures are decoded at tile size, whatever size they come in.
        QCOMPARE(inTile(t, "image")->property("sourceSize").toSize(), QSize(90, 90));
    }

    void buttonsCallTheNativeSide_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("calls");
        for (int rows : {0, 6}) {
            const QByteArray suffix = rows ? " (six rows)" : " (empty grid)";
            QTest::newRow("select all" + suffix)
                << rows << "selectAll" << QStringList{"characterModel.filterAllElements()"};
            QTest::newRow("synchronise" + suffix)
                << rows << "synchronize" << QStringList{"userActions.verifySelected()"};
        }
        QTest::newRow("English") << 6 << "english" << QStringList{"translator.translate(en)"};
        QTest::newRow("Greek") << 6 << "greek" << QStringList{"translator.translate(el)"};
    }

    void buttonsCallTheNativeSide()
    {
        QFETCH(int, rows);
        QFETCH(QString, button);
        QFETCH(QStringList, calls);
        // sixRows().mid(0, rows) is empty for 0 and all six rows for 6; the buttons must make the
        // same call in both cases.
        start(sixRows().mid(0, rows));
        h->click(exported(button.toUtf8().constData()));
        QCOMPARE(h->log().calls(), calls);
    }

    void buttonsSitWhereTheCanvasSays_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QRectF>("box");
        QTest::newRow("select all") << "selectAll" << QRectF(849, 411, 130, 41);
        QTest::newRow("synchronise") << "synchronize" << QRectF(815, 528, 164, 130);
        QTest::newRow("English") << "english" << QRectF(855, 6, 70, 40);
        QTest::newRow("Greek") << "greek" << QRectF(927, 6, 70, 40);
        QTest::newRow("code field") << "textInput" << QRectF(389 + 30, 600, 195, 58);
    }

    void buttonsSitWhereTheCanvasSays()
    {
        QFETCH(QString, button);
        QFETCH(QRectF, box);
        start({});
        QQuickItem *item = exported(button.toUtf8().constData());
        // The item's own rectangle, mapped to the scene, must equal the canvas box exactly, e.g.
        // English at (855, 6), 70×40.
        QCOMPARE(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())), box);
    }

    void selectAllMarksEveryTile()
    {
        start(sixRows());
        h->click(exported("selectAll"));
        // After one click on select all, indices 0 to 4, the first grid row, must all show the
        // selected marker.
        for (int i = 0; i < 5; ++i)
            QVERIFY(inTile(tile(i), "rectangle2")->isVisible());
    }

    void hoverHighlights_data()
    {
        // The button is an id of the home form, or of the second tile when
        // inTile is set; the expression is evaluated in the same document.
        QTest::addColumn<bool>("inTile");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("hovered");
        // In JavaScript, + '' turns a colour into its "#rrggbb" string and a bool into "true" or
        // "false", so one QString column serves both kinds.
        QTest::newRow("tile") << true << "button"
                              << "characterBackground.color + ''"
                              << "#ffffff"
                              << "#f5f5f5";
        QTest::newRow("select all") << false << "selectAll"
                                    << "rectangle5.color + ''"
                                    << "#ffffff"
                                    << "#f5f5f5";
        QTest::newRow("English") << false << "english"
                                 << "rectangle6.visible + ''"
                                 << "false"
                                 << "true";
        QTest::newRow("Greek") << false << "greek"
                               << "rectangle7.visible + ''"
                               << "false"
                               << "true";
    }

    void hoverHighlights()
    {
        QFETCH(bool, inTile);
        QFETCH(QString, button);
        QFETCH(QString, expression);
        QFETCH(QString, normal);
        QFETCH(QString, hovered);
        start(sixRows());
        // Home-form ids are reached through the English button, and tile ids through the second
        // tile's button.
        QObject *scope =
            inTile ? tile(1)->property("button").value<QObject *>() : exported("english");
        QQuickItem *target = MainWindowHarness::itemIn(scope, button);
        QVERIFY(target);
        const QPoint away(600, 700);
        h->hover(away);
        // The expression is evaluated again for every comparison, and QTRY_COMPARE repeats it
        // until the hover has taken effect.
        QCOMPARE(MainWindowHarness::evaluateIn(scope, expression).toString(), normal);
        h->hover(MainWindowHarness::centreOf(target));
        QTRY_COMPARE(MainWindowHarness::evaluateIn(scope, expression).toString(), hovered);
        h->hover(away);
        QTRY_COMPARE(MainWindowHarness::evaluateIn(scope, expression).toString(), normal);
    }

    void languageLabelsFollowTheAppliedLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QColor>("english");
        QTest::addColumn<QColor>("greek");
        const QColor dark("#0f5281"), white("#ffffff");
        QTest::newRow("en") << "en" << dark << white;
        QTest::newRow("el") << "el" << white << dark;
        QTest::newRow("unknown code") << "fr" << white << white;
    }

    void languageLabelsFollowTheAppliedLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QColor, english);
        QFETCH(QColor, greek);
        start({});
        // A click alone changes nothing: only the applied language counts.
        h->root()->setProperty("selectedLanguage", language == "el" ? "en" : "el");
        h->click(exported(language == "el" ? "greek" : "english"));
        // For fr, the English button is clicked while el is applied, and then fr is applied, so
        // neither label turns dark.
        h->root()->setProperty("selectedLanguage", language);
        QCOMPARE(formItem("english_text")->property("color").value<QColor>(), english);
        QCOMPARE(formItem("greek_text")->property("color").value<QColor>(), greek);
    }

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
        // Only the second row gets the state and is marked filtered, so its tile starts selected
        // while the other rows keep their defaults.
        rows[1].boxState = state;
        rows[1].filtered = true;
        start(rows);
        QQuickItem *badge = inTile(tile(1), "boxBadge");
        // An empty state hides the badge, and any other state shows it.
        QCOMPARE(badge->isVisible(), !state.isEmpty());
        if (!state.isEmpty()) {
            QCOMPARE(shownSource(badge), QUrl("qrc:/images/on-box-" + state + ".png"));
            QTRY_COMPARE(badge->property("status").toInt(), 1 /* Ready */);
            // Tile 1 starts at x 237 + 153, and the badge sits 102 in and 8 down at 20 pixels
            // square, giving (492, 271, 20, 20).
            QCOMPARE(badge->mapRectToScene(QRectF(0, 0, badge->width(), badge->height())),
                     QRectF(237 + 153 + 102, 263 + 8, 20, 20));
        }
        // Readable without a legend: a tooltip in words, shown on hover.
        QObject *tip = tile(1)->findChild<QObject *>("boxBadgeToolTip");
        QVERIFY(tip);
        // For the empty state the map has no entry, so value() gives an empty string and the
        // tooltip text must be empty.
        const QMap<QString, QString> words{
            {"all", "All of this character's stories are on the box"},
            {"some", "Some of this character's stories are on the box"},
            {"none", "None of this character's stories are on the box"}};
        QCOMPARE(tip->property("text").toString(), words.value(state));
        QVERIFY(!tip->property("visible").toBool());
        // Hover is set directly on the tooltip object, and it must become visible only when the
        // badge has a state to describe.
        tip->setProperty("hovered", true);
        QTRY_COMPARE(tip->property("visible").toBool(), !state.isEmpty());
        tip->setProperty("hovered", false);
        // The selection marker is left as it is.
        QVERIFY(inTile(tile(1), "rectangle2")->isVisible());
        // Tile 0 keeps the default state, so its badge stays hidden.
        QVERIFY(!inTile(tile(0), "boxBadge")->isVisible());
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    // The removal confirmation: the name, the count and the room it frees;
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
        start(sixRows());
        QObject *confirm = tile(0)->findChild<QObject *>("removeFromBox");
        QVERIFY(confirm);
        confirm->setProperty("characterName", "Fox");
        confirm->setProperty("files", 4);
        // 12.7e6 bytes is expected as "12 MB", with a non-breaking space between number and unit.
        confirm->setProperty("bytes", 12.7e6);
        // open() is called through the meta-object, and opened is then polled until the popup
        // reports being open.
        QVERIFY(QMetaObject::invokeMethod(confirm, "open"));
        QTRY_VERIFY(confirm->property("opened").toBool());
        QQuickItem *panel = confirm->findChild<QQuickItem *>("removeFromBoxPanel");
        QVERIFY(panel);
        QCOMPARE(panel->property("messageText").toString(),
                 "Fox: 4 file(s), 12" + QString(QChar(0xa0)) + "MB of room freed on the box");
        // Escape goes to the window; the other two rows click the child whose objectName is the
        // row's value.
        if (how == "Escape") {
            QTest::keyClick(h->window(), Qt::Key_Escape);
        } else {
            QQuickItem *button = confirm->findChild<QQuickItem *>(how);
            QVERIFY(button);
            h->click(button);
        }
        // The dialog must close, and removing must still be false afterwards.
        QTRY_VERIFY(!confirm->property("visible").toBool());
        QVERIFY(!confirm->property("removing").toBool());
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    void roomTexts_data()
    {
        // Bytes free and missing as the native side sets them; the texts in
        // the language's number format (the Greek catalogue is not loaded
        // here, so the words stay English). Empty: the text is hidden.
        QTest::addColumn<QString>("language");
        QTest::addColumn<double>("free");
        QTest::addColumn<double>("missing");
        QTest::addColumn<QString>("freeText");
        QTest::addColumn<QString>("missingText");
        const QString nbsp = QStringLiteral("\u00a0");
        // A negative free space hides both texts, whatever the missing value is.
        QTest::newRow("no box") << "en" << -1.0 << 0.0 << ""
                                << "";
        QTest::newRow("English") << "en" << 1.23e9 << 3.5e8 << "1.2" + nbsp + "GB free"
                                 << "Needs 350" + nbsp + "MB more room on the box";
        QTest::newRow("Greek number format")
            << "el" << 1.23e9 << 12.34e9 << "1,2" + nbsp + "GB free"
            << "Needs 12,4" + nbsp + "GB more room on the box";
        // Free space is rounded down (1.29 GB shows 1.2) and missing room is rounded up (1.21 GB
        // shows 1.3).
        QTest::newRow("free rounds down, missing up")
            << "en" << 1.29e9 << 1.21e9 << "1.2" + nbsp + "GB free"
            << "Needs 1.3" + nbsp + "GB more room on the box";
        // 999.9 MB free stays in megabytes as 999, while 999.5 MB missing rounds up to 1000 MB and
        // is shown as 1.0 GB.
        QTest::newRow("just below a gigabyte")
            << "en" << 999.9e6 << 999.5e6 << "999" + nbsp + "MB free"
            << "Needs 1.0" + nbsp + "GB more room on the box";
        // A single missing byte still rounds up to 1 MB, and zero free shows as 0 MB.
        QTest::newRow("one byte short, an empty box")
            << "en" << 0.0 << 1.0 << "0" + nbsp + "MB free"
            << "Needs 1" + nbsp + "MB more room on the box";
        // Zero missing hides that text while the free space still shows, here in the Greek number
        // format.
        QTest::newRow("it fits") << "el" << 5e8 << 0.0 << "500" + nbsp + "MB free"
                                 << "";
    }

    void roomTexts()
    {
        QFETCH(QString, language);
        QFETCH(double, free);
        QFETCH(double, missing);
        QFETCH(QString, freeText);
        QFETCH(QString, missingText);
        start({});
        // The three root properties are set directly, and the texts are read right after, without
        // waiting.
        h->root()->setProperty("selectedLanguage", language);
        h->root()->setProperty("boxFreeSpace", free);
        h->root()->setProperty("boxMissingSpace", missing);
        QQuickItem *freeItem = formItem("side_free_space");
        QQuickItem *missingItem = formItem("side_room_needed");
        QCOMPARE(freeItem->isVisible(), !freeText.isEmpty());
        QCOMPARE(missingItem->isVisible(), !missingText.isEmpty());
        if (!freeText.isEmpty())
            QCOMPARE(freeItem->property("text").toString(), freeText);
        if (!missingText.isEmpty())
            QCOMPARE(missingItem->property("text").toString(), missingText);
        // Each text on a chip of its own, legible: at least 4.5:1.
        const QList<QPair<QQuickItem *, QQuickItem *>> chips{
            {freeItem, formItem("side_free_space_chip")},
            {missingItem, formItem("side_room_needed_chip")}};
        // A hidden text must have a hidden chip; in every case, the text's scene rectangle must
        // fit inside its chip's.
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
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    void titlePicturesFollowTheRootProperties()
    {
        start({});
        QCOMPARE(shownSource(formItem("santaTitleImage")), QUrl("qrc:/images/vad-areri.png"));
        QCOMPARE(shownSource(formItem("myStoriesImage")), QUrl("qrc:/images/my-stories.png"));
        h->root()->setProperty("santaTitle", "images/vad-areri-el.png");
        h->root()->setProperty("myStoriesTitle", "images/my-stories-el.png");
        QCOMPARE(shownSource(formItem("santaTitleImage")), QUrl("qrc:/images/vad-areri-el.png"));
        QCOMPARE(shownSource(formItem("myStoriesImage")), QUrl("qrc:/images/my-stories-el.png"));
        QTRY_COMPARE(formItem("myStoriesImage")->property("status").toInt(), 1 /* Ready */);
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    void customCharacterTile_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("imageShown");
        QTest::addColumn<bool>("animationShown");
        // A null image leaves joker_image unset, so the tile's default applies.
        QTest::newRow("before any custom character") << QString() << false << false << false;
        QTest::newRow("image set, not yet loaded") << sampleImage("elf") << false << false << false;
        QTest::newRow("loaded") << sampleImage("elf") << true << true << false;
        QTest::newRow("loaded, image missing")
            << QUrl::fromLocalFile("/nonexistent/elf.png").toString() << true << true << false;
    }

    void customCharacterTile()
    {
        QFETCH(QString, image);
        QFETCH(bool, loaded);
        QFETCH(bool, imageShown);
        QFETCH(bool, animationShown);
        // Only the missing file warns, and the pattern absorbs its Cannot open message.
        if (image.contains("nonexistent"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*Cannot open.*"));
        start({});
        // isNull rather than isEmpty marks the row that sets no image.
        if (!image.isNull())
            h->root()->setProperty("joker_image", image);
        h->root()->setProperty("joker_loaded", loaded);
        QQuickItem *imageJ = formItem("imageJ");
        // Waits until the image has stopped loading, so the placeholder check sees a final status.
        QTRY_VERIFY(imageJ->property("status").toInt() != 2 /* Loading */);
        QCOMPARE(imageJ->isVisible(), imageShown);
        QCOMPARE(formItem("imageJdummy")->isVisible(), animationShown);
        // A custom character whose picture cannot be shown gets the placeholder.
        QCOMPARE(formItem("imageJplaceholder")->isVisible(),
                 loaded && imageJ->property("status").toInt() != 1 /* Ready */);
        if (!image.isNull())
            QCOMPARE(imageJ->property("source").toString(), image);
        // The custom tile sits at (237, 528), 130 pixels square, below the grid and aligned with
        // its left edge.
        QQuickItem *tileBox = formItem("rectangle");
        QCOMPARE(tileBox->mapRectToScene(QRectF(0, 0, tileBox->width(), tileBox->height())),
                 QRectF(237, 528, 130, 130));
    }

    void codeFieldSendsItsWholeTextOnUserEdits()
    {
        start(sixRows());
        QQuickItem *input = exported("textInput");
        QQuickItem *placeholder = formItem("placeholder");
        QVERIFY(placeholder->isVisible());
        // Clicking the field gives it focus, which must hide the placeholder even though the text
        // is still empty.
        h->click(input);
        QTRY_VERIFY(input->hasActiveFocus());
        QVERIFY(!placeholder->isVisible());

        // Each keystroke sends the full text so far, not the typed character, and Backspace sends
        // AB again.
        for (char c : {'A', 'B', '7'})
            QTest::keyClick(h->window(), c);
        QTest::keyClick(h->window(), Qt::Key_Backspace);
        QCOMPARE(
            h->log().calls(),
            (QStringList{"userActions.updateJokerCode(A)", "userActions.updateJokerCode(AB)",
                         "userActions.updateJokerCode(AB7)", "userActions.updateJokerCode(AB)"}));
        h->log().clear();

        // Clearing sends the empty text.
        QTest::keyClick(h->window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(h->window(), Qt::Key_Delete);
        QCOMPARE(h->log().calls(), QStringList{"userActions.updateJokerCode()"});
        h->log().clear();

        // Pasting sends the whole text at once.
        QGuiApplication::clipboard()->setText(QStringLiteral("X-99 ΩΨ"));
        QTest::keyClick(h->window(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(h->log().calls(), QStringList{"userActions.updateJokerCode(X-99 ΩΨ)"});
        h->log().clear();

        // A change by program is not the user's.
        input->setProperty("text", QStringLiteral("SET"));
        QCOMPARE(h->log().calls(), QStringList());

        // Without focus and with an empty text the placeholder is back.
        input->setProperty("text", QString());
        // Focus is dropped and polled until it is gone, because the placeholder returns only when
        // the field is both empty and unfocused.
        input->setFocus(false);
        QTRY_VERIFY(!input->hasActiveFocus());
        QVERIFY(placeholder->isVisible());
    }
};

// QTEST_MAIN provides main() with a GUI application, which the clipboard and the Quick window
// need.
QTEST_MAIN(TestHomePage)
#include "tst_homepage.moc"
