// The buttons and pictures around the home page's grid: what they call,
// where a pointer finds them, their hover highlight, the language labels and
// the title pictures.

#include "tests/ui/HomePageFixture.h"

#include <QtTest>

// Every test calls start() before driving the page, and cleanup() runs stop() after each data row,
// so each row begins from its own start() call.
class TestHomeButtons : public QObject, HomePageFixture
{
    Q_OBJECT

private slots:
    void cleanup() { stop(); }

    // The select-all and synchronise buttons are tried on an empty grid and with six rows, and
    // each must make the same single call either way; the language buttons are tried only with six
    // rows. Row names are the label plus the suffix, e.g. "select all (empty grid)".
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
        // mid(0, rows) takes the first rows entries of sixRows(): none for 0, all six for 6.
        start(sixRows().mid(0, rows));
        h->click(exported(button.toUtf8().constData()));
        // The whole call log is compared, so the click must produce exactly the one expected call
        // with its argument, and nothing else.
        QCOMPARE(h->log().calls(), calls);
    }

    // Boxes are QRects in scene pixels, so right() and bottom() are the last pixel inside: for
    // English, 855 + 70 - 1 = 924 and 6 + 40 - 1 = 45.
    void buttonsAnswerWhereTheCanvasDrawsThem_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QRect>("box");
        QTest::addColumn<QString>("call"); // empty: the field takes the focus
        QTest::newRow("select all")
            << "selectAll" << QRect(849, 411, 130, 41) << "characterModel.filterAllElements()";
        QTest::newRow("synchronise")
            << "synchronize" << QRect(815, 528, 164, 130) << "userActions.verifySelected()";
        QTest::newRow("English") << "english" << QRect(855, 6, 70, 40)
                                 << "translator.translate(en)";
        QTest::newRow("Greek") << "greek" << QRect(927, 6, 70, 40) << "translator.translate(el)";
        // The code field's left edge is 389 + 30 = 419; since the field lies inside a larger pill,
        // only its inside corners are checked.
        QTest::newRow("code field") << "textInput" << QRect(389 + 30, 600, 195, 58) << "";
    }

    void buttonsAnswerWhereTheCanvasDrawsThem()
    {
        // The places the canvas gives the buttons, as a pointer finds them: a
        // click just inside each corner reaches the button, and one just
        // outside each edge reaches nothing (an item takes its right and
        // bottom edges too: between English and Greek lies one pixel).
        QFETCH(QString, button);
        QFETCH(QRect, box);
        QFETCH(QString, call);
        start({});
        QQuickItem *field = exported("textInput");
        // One pixel in from each corner: for English these are (856, 7), (923, 7), (856, 44) and
        // (923, 44).
        const QList<QPoint> inside = {box.topLeft() + QPoint(1, 1), box.topRight() + QPoint(-1, 1),
                                      box.bottomLeft() + QPoint(1, -1),
                                      box.bottomRight() + QPoint(-1, -1)};
        for (const QPoint &at : inside) {
            // The log is cleared for each point, so each corner must produce the call by itself
            // and cannot pass on an earlier point's entry.
            h->log().clear();
            // Focus is moved to the grid first, so for the code field the focus check passes only
            // if this very click gave the field focus.
            grid()->forceActiveFocus();
            h->click(at);
            // The point's coordinates label a failure, so the corner that failed can be told
            // apart.
            const QString where = QStringLiteral("%1,%2").arg(at.x()).arg(at.y());
            if (call.isEmpty())
                QVERIFY2(field->hasActiveFocus(), qPrintable(where));
            else
                QVERIFY2(h->log().calls() == QStringList{call}, qPrintable(where));
        }
        if (call.isEmpty())
            return; // around the field lies the rest of its white pill
        const QPoint centre = box.center();
        // The points lie on the centre lines: one pixel left of left() and above top(), but two
        // past right() and bottom(), because the item also takes the pixel at right() + 1. For
        // English, x 925 still belongs to it, 926 is the gap and 927 is already Greek's left edge.
        const QList<QPoint> outside = {{box.left() - 1, centre.y()},
                                       {box.right() + 2, centre.y()},
                                       {centre.x(), box.top() - 1},
                                       {centre.x(), box.bottom() + 2}};
        for (const QPoint &at : outside) {
            h->log().clear();
            h->click(at);
            // Any call at all fails the point, and the calls that did happen are printed with it.
            QVERIFY2(h->log().calls().isEmpty(),
                     qPrintable(QStringLiteral("%1,%2: %3")
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(h->log().calls().join(' '))));
        }
    }

    void hoverHighlights_data()
    {
        // The highlight is an exported item of the home form, or of the
        // second tile when inTile is set; what shows it is one property.
        QTest::addColumn<bool>("inTile");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("highlight");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("normal");
        QTest::addColumn<QVariant>("hovered");
        const QVariant white = QColor("#ffffff"), grey = QColor("#f5f5f5");
        // In the tile row, both the button and the highlight are properties of the second tile,
        // not items exported by the home form.
        QTest::newRow("tile") << true << "button"
                              << "characterBackground" << QByteArray("color") << white << grey;
        QTest::newRow("select all") << false << "selectAll"
                                    << "rectangle5" << QByteArray("color") << white << grey;
        QTest::newRow("English") << false << "english"
                                 << "rectangle6" << QByteArray("visible") << QVariant(false)
                                 << QVariant(true);
        QTest::newRow("Greek") << false << "greek"
                               << "rectangle7" << QByteArray("visible") << QVariant(false)
                               << QVariant(true);
    }

    void hoverHighlights()
    {
        // Only the pointer over its own button lights a highlight; what the
        // highlight looks like on screen is tst_rendering's.
        QFETCH(bool, inTile);
        QFETCH(QString, button);
        QFETCH(QString, highlight);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, normal);
        QFETCH(QVariant, hovered);
        start(sixRows());
        // Resolves a name either as an item-valued property of tile 1 or as an exported item of
        // the home form, depending on the row; the QVERIFY below stops the row if either lookup
        // yields null.
        const auto member = [this, inTile](const QString &name) {
            return inTile ? tile(1)->property(name.toUtf8().constData()).value<QQuickItem *>()
                          : exported(name.toUtf8().constData());
        };
        QQuickItem *target = member(button);
        QQuickItem *shown = member(highlight);
        QVERIFY(target && shown);
        // The property is read afresh on every call, so each comparison sees the highlight as it
        // is at that moment.
        const auto state = [shown, property] { return shown->property(property.constData()); };
        // (600, 700) is used as a point over none of these buttons, so hovering there must leave
        // every highlight at its normal value.
        const QPoint away(600, 700);
        h->hover(away);
        QCOMPARE(state(), normal);
        // The neighbouring button (or tile) leaves it alone.
        QQuickItem *neighbour =
            inTile ? tile(2) : exported(button == "greek" ? "english" : "greek");
        // The neighbour of select all and of English is Greek, that of Greek is English, and that
        // of a tile is tile 2.
        h->hover(MainWindowHarness::centreOf(neighbour));
        // processEvents lets pending hover handling run before the plain QCOMPARE, which, unlike
        // QTRY_COMPARE, does not wait and would otherwise miss a late change.
        QCoreApplication::processEvents();
        QCOMPARE(state(), normal);
        h->hover(MainWindowHarness::centreOf(target));
        // QTRY_COMPARE polls until the highlight changes, because the hover reaches the item only
        // through event delivery.
        QTRY_COMPARE(state(), hovered);
        h->hover(away);
        QTRY_COMPARE(state(), normal);
    }

    void languageLabelsFollowTheAppliedLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QColor>("english");
        QTest::addColumn<QColor>("greek");
        const QColor dark("#0f5281"), white("#ffffff");
        // The applied language's label is dark and the other is white; a code that is neither
        // makes both labels white.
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
        // Only now is the row's language applied. For fr, the English button was clicked while el
        // was applied, and afterwards neither label may be dark.
        h->root()->setProperty("selectedLanguage", language);
        QCOMPARE(formItem("english_text")->property("color").value<QColor>(), english);
        QCOMPARE(formItem("greek_text")->property("color").value<QColor>(), greek);
    }

    void titlePicturesFollowTheRootProperties()
    {
        start({});
        // The defaults are compared only after shownSource() resolves them, so a relative and an
        // absolute source compare alike.
        QCOMPARE(shownSource(formItem("santaTitleImage")), QUrl("qrc:/images/vad-areri.png"));
        QCOMPARE(shownSource(formItem("myStoriesImage")), QUrl("qrc:/images/my-stories.png"));
        // Relative paths are set on the root, and they resolve against the document to the
        // qrc:/images/ addresses checked below.
        h->root()->setProperty("santaTitle", "images/vad-areri-el.png");
        h->root()->setProperty("myStoriesTitle", "images/my-stories-el.png");
        QCOMPARE(shownSource(formItem("santaTitleImage")), QUrl("qrc:/images/vad-areri-el.png"));
        QCOMPARE(shownSource(formItem("myStoriesImage")), QUrl("qrc:/images/my-stories-el.png"));
        // Ready confirms that the new picture actually loaded from the resource, not just that its
        // source changed.
        QTRY_COMPARE(formItem("myStoriesImage")->property("status").toInt(), 1 /* Ready */);
        // Any warning emitted during the test fails it, and every collected warning is printed.
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }
};

// QTEST_MAIN supplies main(), creating the application object before it runs the private slots in
// declaration order.
QTEST_MAIN(TestHomeButtons)
#include "tst_homebuttons.moc"
