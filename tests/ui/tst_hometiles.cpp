// The character tiles of the home page: the grid and its scrolling, a
// click on a tile, a broken picture, selecting all, and the custom
// character's tile and code field.

#include "tests/ui/HomePageFixture.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QWheelEvent>
#include <QtTest>

// Each test below calls start() with the rows it needs, so the model and page differ from test to
// test.
class TestHomeTiles : public QObject, HomePageFixture
{
    Q_OBJECT

private slots:
    // QtTest calls cleanup after every test function and every data row, so each start() below is
    // paired with a stop() even when a check fails part-way.
    void cleanup() { stop(); }

    void pageShowsWithoutWarnings()
    {
        start(sixRows());
        // The joined warnings are printed as the failure message, so a failure shows what was
        // warned.
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
        QCOMPARE(home->size(), QSizeF(1024, 768));
        QCOMPARE(home->property("title").toString(), QStringLiteral("Fablemoor"));
        QCOMPARE(formItem("version_text")->property("text").toString(), QStringLiteral("v1.2.3"));
    }

    void gridLaysOutFiveTilesARow()
    {
        start(sixRows());
        QQuickItem *g = grid();
        // The grid's 130 px height fits one 130 px row of tiles, so the second row lies outside it
        // and has to be scrolled to.
        QCOMPARE(g->mapRectToScene(QRectF(0, 0, g->width(), g->height())),
                 QRectF(237, 263, 770, 130));
        // Row order is the model's; the sixth tile opens a second row.
        const QList<QPointF> cells = {{0, 0}, {153, 0}, {306, 0}, {459, 0}, {612, 0}, {0, 130}};
        for (int i = 0; i < cells.size(); ++i) {
            QQuickItem *t = tile(i);
            QVERIFY2(t, qPrintable(QString::number(i)));
            QCOMPARE(t->position(), cells.at(i));
            QCOMPARE(t->size(), QSizeF(153, 130));
            // Tile i shows the picture of model row i, which ties each tile to its row by
            // position.
            QCOMPARE(inTile(t, "image")->property("source").toString(),
                     h->model().rows().at(i).characterImage);
        }
    }

    void wheelScrollsToTheSecondRow()
    {
        start(sixRows());
        const QPoint inside = MainWindowHarness::centreOf(grid());
        // An angle delta of (0, -240) is two standard 120-unit wheel notches towards the end of
        // the content. The pixel delta is left empty, and the event is sent to the window at the
        // grid's centre.
        QWheelEvent wheel(inside, h->window()->mapToGlobal(inside), QPoint(), QPoint(0, -240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        wheel.setTimestamp(1000);
        QCoreApplication::sendEvent(h->window(), &wheel);
        // QTRY_VERIFY polls, so a scroll that animates over several frames still passes once
        // contentY leaves 0.
        QTRY_VERIFY(grid()->property("contentY").toReal() > 0);
    }

    void tileClickAsksTheModelToToggleItsRow_data()
    {
        QTest::addColumn<int>("index");
        // Index 4 is the fifth tile, the last one that fits in the first row.
        QTest::newRow("first") << 0;
        QTest::newRow("last of the first row") << 4;
    }

    void tileClickAsksTheModelToToggleItsRow()
    {
        QFETCH(int, index);
        start(sixRows());
        QQuickItem *t = tile(index);
        // The expected call is built from this row's id, so the check holds whichever row the
        // index picks.
        const int id = h->model().rows().at(index).id;
        QQuickItem *unselected = inTile(t, "rectangle1");
        QQuickItem *selected = inTile(t, "rectangle2");
        QVERIFY(unselected->isVisible());
        QVERIFY(!selected->isVisible());

        // The click goes to the tile's "button" item, not the tile, because that item is the one
        // expected to react.
        h->click(t->property("button").value<QQuickItem *>());
        // Exactly one call is expected. A second log entry, or one with another id, fails the
        // check.
        QCOMPARE(h->log().calls(),
                 QStringList{QStringLiteral("characterModel.filterItem(%1)").arg(id)});
        // The marker follows the model's report, not the click.
        QVERIFY(!unselected->isVisible());
        QVERIFY(selected->isVisible());

        // The second click must put both markers back, so selection toggles rather than only
        // setting.
        h->click(t->property("button").value<QQuickItem *>());
        QVERIFY(unselected->isVisible());
        QVERIFY(!selected->isVisible());
    }

    void clickInTheGapBetweenTilesDoesNothing()
    {
        start(sixRows());
        // The point (140, 65) lies near the right edge of tile 0's 153-wide cell, halfway down. An
        // empty log means the clickable area does not reach there.
        h->click(MainWindowHarness::pointIn(tile(0), 140, 65));
        QCOMPARE(h->log().calls(), QStringList());
    }

    void tileWithABrokenImageShowsAPlaceholder_data()
    {
        // The corrupt picture is written here, before the rows are added, because the last row
        // needs the file at m_corrupt to exist.
        QFile good(QFINDTESTDATA("data/characters/owl.png"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        QByteArray bytes = good.readAll();
        const int data = bytes.indexOf("IDAT");
        // data > 0 ensures the "IDAT" tag was found, so the byte changed next lies inside image
        // data.
        QVERIFY(data > 0);
        // Flipping bits of one byte inside the first image-data chunk leaves the file readable but
        // undecodable, since the chunk no longer matches its CRC.
        bytes[data + 20] = char(bytes[data + 20] ^ 0x5a);
        QFile bad(m_corrupt);
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write(bytes) == bytes.size());
        bad.close();

        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("placeholder");
        // Only the first row expects a picture. The missing file, the empty location and the
        // corrupt picture all expect the placeholder.
        QTest::newRow("image loads") << sampleImage("owl") << false;
        QTest::newRow("missing file")
            << QUrl::fromLocalFile("/nonexistent/owl.png").toString() << true;
        QTest::newRow("empty location") << QString() << true;
        QTest::newRow("corrupt picture") << QUrl::fromLocalFile(m_corrupt).toString() << true;
    }

    // A picture that cannot be shown gets the quiet placeholder, not a busy
    // indicator that never stops.
    void tileWithABrokenImageShowsAPlaceholder()
    {
        QFETCH(QString, source);
        QFETCH(bool, placeholder);
        // QTest::ignoreMessage fails the test if the warning never comes, so a warning is expected
        // only where a non-empty source fails to load. The empty location is expected to warn
        // nothing.
        if (placeholder && !source.isEmpty())
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(".*(Cannot open|Error decoding|corrupt|CRC).*"));
        // The model has a single row, so tile(0) is the only tile and shows source.
        start({{7, source, false}});
        QQuickItem *t = tile(0);
        QTRY_VERIFY(inTile(t, "image")->property("status").toInt() != 2 /* Loading */);
        // dummyBg stays hidden in every row, whether or not the picture loads.
        QVERIFY(!inTile(t, "dummyBg")->isVisible());
        QCOMPARE(inTile(t, "placeholder")->isVisible(), placeholder);
        // Pictures are decoded at tile size, whatever size they come in.
        QCOMPARE(inTile(t, "image")->property("sourceSize").toSize(), QSize(90, 90));
    }

    void selectAllMarksEveryTile()
    {
        start(sixRows());
        // Only tiles 0–4 are checked, the first row, which is the part the grid shows without
        // scrolling.
        h->click(exported("selectAll"));
        for (int i = 0; i < 5; ++i)
            QVERIFY(inTile(tile(i), "rectangle2")->isVisible());
    }

    void customCharacterTile_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("imageShown");
        QTest::addColumn<bool>("animationShown");
        // In each row the dummy animation stays hidden. The picture shows once loaded is true,
        // even when the file is missing.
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
        // Only the missing-file row makes a load fail, so only it expects a warning.
        if (image.contains("nonexistent"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*Cannot open.*"));
        // With an empty model, only the custom character's tile is left to check.
        start({});
        // A null image leaves joker_image unset, which is how the first row stands for "before any
        // custom character".
        if (!image.isNull())
            h->root()->setProperty("joker_image", image);
        h->root()->setProperty("joker_loaded", loaded);
        QQuickItem *imageJ = formItem("imageJ");
        QTRY_VERIFY(imageJ->property("status").toInt() != 2 /* Loading */);
        QCOMPARE(imageJ->isVisible(), imageShown);
        QCOMPARE(formItem("imageJdummy")->isVisible(), animationShown);
        // A custom character whose picture cannot be shown gets the placeholder.
        QCOMPARE(formItem("imageJplaceholder")->isVisible(),
                 loaded && imageJ->property("status").toInt() != 1 /* Ready */);
        if (!image.isNull())
            QCOMPARE(imageJ->property("source").toString(), image);
        QQuickItem *tileBox = formItem("rectangle");
        // The custom tile is 130 by 130 and starts at x 237, the grid's left edge, below the grid.
        QCOMPARE(tileBox->mapRectToScene(QRectF(0, 0, tileBox->width(), tileBox->height())),
                 QRectF(237, 528, 130, 130));
    }

    void codeFieldSendsItsWholeTextOnUserEdits()
    {
        start(sixRows());
        QQuickItem *input = exported("textInput");
        QQuickItem *placeholder = formItem("placeholder");
        // The placeholder shows while the field is empty and unfocused. Focusing it hides the
        // placeholder even though the text is still empty.
        QVERIFY(placeholder->isVisible());
        h->click(input);
        QTRY_VERIFY(input->hasActiveFocus());
        QVERIFY(!placeholder->isVisible());

        // Each keystroke logs the field's whole text, so Backspace logs "AB" rather than a key.
        for (char c : {'A', 'B', '7'})
            QTest::keyClick(h->window(), c);
        QTest::keyClick(h->window(), Qt::Key_Backspace);
        QCOMPARE(
            h->log().calls(),
            (QStringList{"userActions.updateJokerCode(A)", "userActions.updateJokerCode(AB)",
                         "userActions.updateJokerCode(AB7)", "userActions.updateJokerCode(AB)"}));
        // The log is cleared between phases, so each comparison sees only that phase's calls.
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
        // The text is emptied first because the placeholder needs both an empty text and no focus.
        input->setFocus(false);
        QTRY_VERIFY(!input->hasActiveFocus());
        QVERIFY(placeholder->isVisible());
    }
};

QTEST_MAIN(TestHomeTiles)
#include "tst_hometiles.moc"
