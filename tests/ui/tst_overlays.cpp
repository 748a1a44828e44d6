// The overlays of the canvas: their stacking, their buttons, what clicks on
// their veil reach, their texts, and the canvas scrolling in a smaller
// window.

#include "tests/ui/MainWindowFixture.h"

#include <QQuickItem>
#include <QWheelEvent>
#include <QtTest>

namespace {

// The child of the canvas that holds an item of it: an overlay sits in a
// layer of its own.
QQuickItem *layerOf(QQuickItem *item, const QQuickItem *canvas)
{
    // Climbs parent by parent until the parent is the canvas, so it returns the canvas's direct
    // child that holds the item, or the item itself when it is already such a child. If the item
    // is null, or the canvas is not among its ancestors, the climb runs past the root and the
    // result is null.
    while (item && item->parentItem() != canvas)
        item = item->parentItem();
    return item;
}

} // namespace

// QtTest calls init and cleanup around every test function and around every data row, so each row
// opens the window afresh and closes it after. Overlays shown by one row do not carry over to the
// next.
class TestOverlays : public QObject, MainWindowFixture
{
    Q_OBJECT

private slots:
    void init() { open(); }
    void cleanup() { close(); }

    // The overlays are shown in reverse order, so the order they are made in is the opposite of
    // the order expected on screen. The check then passes only if the drawing order comes from
    // where each layer sits under the canvas, not from when it was made.
    void stackingOrderOfTheCanvas()
    {
        // Made from the top down, against the order they are drawn in.
        for (int i = overlayShows.size() - 1; i >= 0; --i)
            QVERIFY(showLayer(overlayShows.at(i)));
        QCOMPARE(madeOverlays(), overlayIds);
        QQuickItem *stack = h->itemById("stackView");
        QQuickItem *canvas = stack->parentItem();
        QStringList order;
        // Walks the canvas's children in their own order and appends each id whose layer is that
        // child. The resulting list therefore orders the ids by the position of their layers.
        for (QQuickItem *child : canvas->childItems()) {
            for (const QString &id : QStringList{"stackView"} + overlayIds)
                if (layerOf(h->itemById(id), canvas) == child)
                    order.append(id);
        }
        // Holds only if stackView and every overlay each sit in a distinct layer, in exactly this
        // sequence under the canvas.
        QCOMPARE(order, QStringList{"stackView"} + overlayIds);
        // Every layer covers the whole canvas from its origin.
        for (const QString &id : QStringList{"stackView"} + overlayIds) {
            QQuickItem *item = h->itemById(id);
            // Maps the item's own rectangle into canvas coordinates. A result of 0,0,1024,768
            // means the layer is neither offset nor scaled against the canvas.
            QCOMPARE(item->mapRectToItem(canvas, QRectF(QPointF(), item->size())),
                     QRectF(0, 0, 1024, 768));
        }
    }

    void laterOverlaysAreDrawnAbove_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("onTop");
        // Each row lists the calls in the order they are made, then the id whose layer must end up
        // topmost.
        QTest::newRow("success over progress")
            << QStringList{"syncStart", "success"} << "positiveFeedback";
        QTest::newRow("error over success")
            << QStringList{"error", "success"} << "negativeFeedback";
        QTest::newRow("connect over internet error")
            << QStringList{"connectDeviceFeedback", "internetError"} << "connectDeviceView";
        QTest::newRow("progress over veil")
            << QStringList{"syncStart", "showLoader"} << "synchronize";
        QTest::newRow("veil over page") << QStringList{"showLoader"} << "loader";
    }

    void laterOverlaysAreDrawnAbove()
    {
        QFETCH(QStringList, calls);
        QFETCH(QString, onTop);
        for (const QString &call : calls)
            QVERIFY(showLayer(call));
        QQuickItem *canvas = h->itemById("stackView")->parentItem();
        QQuickItem *top = layerOf(h->itemById(onTop), canvas);
        // Fails the row when the expected item is missing or does not sit under the canvas.
        QVERIFY(top);
        // The topmost item at a point of the veil, outside every panel.
        QCOMPARE(canvas->childAt(20, 20), top);
        // childAt looks only at the canvas's direct children, so even at the centre it returns the
        // layer, not a panel inside it.
        QCOMPARE(canvas->childAt(512, 400), top);
    }

    // calls are the native calls the click must make, in order; debugLines are messages that must
    // appear in the log afterwards.
    void overlayButtonsCallTheNativeSide_data()
    {
        QTest::addColumn<QString>("show");
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("debugLines");
        QTest::newRow("close progress")
            << "syncStart"
            << "synchronize"
            << "closeButton" << QStringList{"userActions.interruptSync()"} << QStringList{};
        QTest::newRow("close success") << "success"
                                       << "positiveFeedback"
                                       << "closeButton" << QStringList{} << QStringList{};
        QTest::newRow("close error") << "error"
                                     << "negativeFeedback"
                                     << "closeButton" << QStringList{} << QStringList{};
        QTest::newRow("try again") << "internetError"
                                   << "internetErrorFeedback"
                                   << "retryButton" << QStringList{"internetCheck.testInternet()"}
                                   << QStringList{"User clicked retry"};
        QTest::newRow("check device") << "connectDeviceFeedback"
                                      << "connectDeviceView"
                                      << "connectButton" << QStringList{"usbDeviceFinder.findBox()"}
                                      << QStringList{"User clicked connect device"};
    }

    void overlayButtonsCallTheNativeSide()
    {
        QFETCH(QString, show);
        QFETCH(QString, overlay);
        QFETCH(QString, button);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, debugLines);

        QVERIFY(h->showHomepage());
        QVERIFY(showLayer(show));
        QQuickItem *o = h->itemById(overlay);
        QVERIFY(o->isVisible());
        // The button is read from a property of the overlay named by the row. A missing property
        // yields null, which the next check rejects.
        QQuickItem *b = o->property(button.toUtf8()).value<QQuickItem *>();
        QVERIFY(b);

        // At each native call, was the overlay already hidden?
        h->log().probe = [o] {
            return o->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden");
        };
        h->click(b);
        QCOMPARE(h->log().calls(), calls);
        // One probe result is expected per native call, and each must be "hidden": the overlay has
        // to disappear before the native side is reached. Rows with no calls expect an empty list.
        QCOMPARE(h->log().probes(),
                 QVector<QString>(calls.size(), QStringLiteral("hidden")).toList());
        QVERIFY(!o->isVisible());
        // On failure, the whole message log is printed so the missing line can be looked for.
        for (const QString &line : debugLines)
            QVERIFY2(h->messages().contains(line), qPrintable(h->messages().join('\n')));
    }

    void retryButtonsHighlightOnHover_data()
    {
        QTest::addColumn<QString>("show");
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("try again") << "internetError"
                                   << "internetErrorFeedback"
                                   << "retry";
        QTest::newRow("check device") << "connectDeviceFeedback"
                                      << "connectDeviceView"
                                      << "connect";
    }

    void retryButtonsHighlightOnHover()
    {
        QFETCH(QString, show);
        QFETCH(QString, overlay);
        QFETCH(QString, prefix);
        // The pointer away from the button: Qt 6 hovers what appears under
        // the pointer where an earlier test left it.
        h->hover(QPoint(5, 5));
        QVERIFY(showLayer(show));
        QObject *o = h->byId(overlay);
        // The prefix builds the three property names, e.g. "retry" gives retryButton,
        // retryBackground and retryText.
        auto *button = o->property((prefix + "Button").toUtf8()).value<QQuickItem *>();
        auto *background = o->property((prefix + "Background").toUtf8()).value<QObject *>();
        auto *text = o->property((prefix + "Text").toUtf8()).value<QObject *>();
        QVERIFY(button && background && text);
        // When idle, the background is white and the text blue; hovering must swap the two
        // colours.
        const QColor blue("#009ccf"), white("#ffffff");
        QCOMPARE(background->property("color").value<QColor>(), white);
        QCOMPARE(text->property("color").value<QColor>(), blue);

        // The pointer first goes 10 pixels up and left of the button's (1,1) point, then to its
        // centre, so the hover reaches the button as a move from elsewhere.
        h->hover(MainWindowHarness::pointIn(button, 1, 1) - QPoint(10, 10));
        h->hover(MainWindowHarness::centreOf(button));
        // QTRY waits for the background to change. The text is then compared at once, on the
        // assumption that it changes together with the background.
        QTRY_COMPARE(background->property("color").value<QColor>(), blue);
        QCOMPARE(text->property("color").value<QColor>(), white);
        h->hover(QPoint(5, 5));
        QTRY_COMPARE(background->property("color").value<QColor>(), white);
        QCOMPARE(text->property("color").value<QColor>(), blue);
    }

    // Only the loading veil and the internet error let a click on the veil through to the page.
    void clicksOnTheVeilReachThePageOnlyThroughSomeLayers_data()
    {
        QTest::addColumn<QString>("show");
        QTest::addColumn<bool>("reachesPage");
        QTest::newRow("loading veil") << "showLoader" << true;
        QTest::newRow("internet error") << "internetError" << true;
        QTest::newRow("progress") << "syncStart" << false;
        QTest::newRow("success") << "success" << false;
        QTest::newRow("error") << "error" << false;
        QTest::newRow("connect the box") << "connectDeviceFeedback" << false;
    }

    void clicksOnTheVeilReachThePageOnlyThroughSomeLayers()
    {
        QFETCH(QString, show);
        QFETCH(bool, reachesPage);
        QQuickItem *home = h->showHomepage();
        QVERIFY(home);
        QVERIFY(showLayer(show));

        // The English button lies above the panels of the overlays.
        auto *english = home->property("english").value<QQuickItem *>();
        const QPoint target = MainWindowHarness::centreOf(english);
        // The panels start at y 85, so a target above that line lands on the veil and on no panel.
        QVERIFY(target.y() < 85);
        h->click(target);
        // The page's English button makes this call only when the click gets through the shown
        // layer.
        QCOMPARE(h->log().calls(),
                 reachesPage ? QStringList{"translator.translate(en)"} : QStringList{});
    }

    void overlayTextsStayReadable_data()
    {
        QTest::addColumn<QString>("show");
        QTest::addColumn<QString>("overlay");
        QTest::newRow("progress") << "syncStart"
                                  << "synchronize";
        QTest::newRow("success") << "success"
                                 << "positiveFeedback";
        QTest::newRow("error") << "error"
                               << "negativeFeedback";
        QTest::newRow("internet error") << "internetError"
                                        << "internetErrorFeedback";
        QTest::newRow("connect the box") << "connectDeviceFeedback"
                                         << "connectDeviceView";
    }

    void overlayTextsStayReadable()
    {
        // Every title and message must stand out from its panel: no text in
        // the panel's own colour.
        QFETCH(QString, show);
        QFETCH(QString, overlay);
        QVERIFY(showLayer(show));
        QObject *o = h->byId(overlay);
        QQuickItem *anyExported = nullptr;
        // The three names are tried in order, and the first non-null one is kept. Each overlay
        // exports only some of them, and any one is enough to find the panel and texts around it.
        for (const char *name : {"closeButton", "retryButton", "connectButton"})
            if (!anyExported)
                anyExported = o->property(name).value<QQuickItem *>();
        QVERIFY(anyExported);
        QQuickItem *panel = MainWindowHarness::itemIn(anyExported, "rectangle");
        // Every overlay's panel must have the same place and size on the canvas.
        QCOMPARE(QRectF(panel->position(), panel->size()), QRectF(73, 85, 879, 598));
        QList<QColor> panelColours;
        // With a gradient, each stop colour is a background the text must stand out from. Without
        // one, the plain colour of the panel is used instead.
        if (QObject *gradient = panel->property("gradient").value<QJSValue>().toQObject()) {
            QQmlListReference stops(gradient, "stops");
            for (int i = 0; i < stops.count(); ++i)
                panelColours.append(stops.at(i)->property("color").value<QColor>());
        }
        if (panelColours.isEmpty())
            panelColours.append(panel->property("color").value<QColor>());
        for (const char *id : {"title", "message"}) {
            const QColor text =
                MainWindowHarness::evaluateIn(anyExported, id + QStringLiteral(".color"))
                    .value<QColor>();
            for (const QColor &background : panelColours) {
                // Sum of the channel differences, from 0 to 765. For example, text #009ccf on
                // white gives 255 + 99 + 48 = 402 and passes, while the same text on #37bfe9 gives
                // 55 + 35 + 26 = 116 and fails.
                const int distance = qAbs(text.red() - background.red()) +
                    qAbs(text.green() - background.green()) + qAbs(text.blue() - background.blue());
                QVERIFY2(
                    distance > 120,
                    qPrintable(
                        QStringLiteral("%1 %2 on %3").arg(id, text.name(), background.name())));
            }
        }
    }

    void longTitlesOverflowAndMessagesWrap()
    {
        // 20 characters repeated 12 times gives 240 characters, far wider than one line of the
        // message box.
        const QString longText = QStringLiteral("A very long message ").repeated(12);
        h->callRoot("error", {QStringLiteral("An error has occurred ").repeated(3), longText});
        QObject *o = h->byId("negativeFeedback");
        auto *close = o->property("closeButton").value<QQuickItem *>();
        auto *title = MainWindowHarness::itemIn(close, "title");
        auto *message = MainWindowHarness::itemIn(close, "message");
        // Title and message share one width of 679.
        QCOMPARE(title->width(), 679.0);
        QCOMPARE(message->width(), 679.0);
        QVERIFY(title->property("lineCount").toInt() == 1);
        // The title keeps a single line and its content runs past the 679 box, so it overflows
        // rather than wraps.
        QVERIFY(title->property("contentWidth").toReal() > 679);
        QVERIFY(message->property("lineCount").toInt() > 1);
        // The message instead breaks into several lines, none of them wider than its box.
        QVERIFY(message->property("contentWidth").toReal() <= 679);
    }

    void smallerWindowScrollsTheCanvas()
    {
        h->window()->resize(640, 480);
        // The resize takes effect later, so the test waits until the content item reports the new
        // width.
        QTRY_COMPARE(h->window()->contentItem()->width(), 640.0);
        QQuickItem *stack = h->itemById("stackView");
        QQuickItem *canvas = stack->parentItem();
        QObject *flickable = canvas->parentItem();
        QVERIFY(flickable->inherits("QQuickFlickable"));
        QCOMPARE(stack->size(), QSizeF(1024, 768));
        // The content stays 1024x768 in a 640x480 window, which leaves 384 pixels of horizontal
        // travel and 288 of vertical.
        QCOMPARE(flickable->property("contentWidth").toReal(), 1024.0);
        QCOMPARE(flickable->property("contentHeight").toReal(), 768.0);
        // Never scaled: a canvas pixel is a window pixel.
        QCOMPARE(stack->mapRectToScene(QRectF(0, 0, 1024, 768)).size(), QSizeF(1024, 768));

        // Wheel turns, as the mouse sends them: down, then to the right.
        const QPoint inside(300, 200);
        // Each turn is stamped 1000 ms after the previous one, so the two turns never share a
        // timestamp.
        ulong time = 1000;
        auto turn = [&](QPoint angle) {
            QWheelEvent wheel(inside, h->window()->mapToGlobal(inside), QPoint(), angle,
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            wheel.setTimestamp(time += 1000);
            QCoreApplication::sendEvent(h->window(), &wheel);
        };
        // An angle of -360 on y, i.e. three notches of 120, scrolls the content down. contentY
        // must then be positive but no more than the 288 available.
        turn(QPoint(0, -360));
        QTRY_VERIFY(flickable->property("contentY").toReal() > 0);
        QVERIFY(flickable->property("contentY").toReal() <= 768 - 480);
        // The same on x scrolls to the right, bounded by the 384 available.
        turn(QPoint(-360, 0));
        QTRY_VERIFY(flickable->property("contentX").toReal() > 0);
        QVERIFY(flickable->property("contentX").toReal() <= 1024 - 640);
        // Scrolling must not resize the canvas.
        QCOMPARE(stack->size(), QSizeF(1024, 768));
    }
};

QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
