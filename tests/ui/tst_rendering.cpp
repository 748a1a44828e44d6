// What the window actually draws: checks on grabbed frames. Needs a real
// display (it runs under Xvfb), since grabbing a window does not work on the
// offscreen platform.

#include "tests/ui/FrameGrab.h"
#include "tests/ui/MainWindowHarness.h"

#include <QQuickItem>
#include <QtTest>

namespace {

// Builds six rows with ids 1 to 6, each pointing by file URL to a test picture. The third field is
// true for indices 0, 2 and 4.
QVector<StandInCharacterModel::Row> sixRows()
{
    const QStringList names = {"fox", "bear", "owl", "rabbit", "penguin", "cat"};
    QVector<StandInCharacterModel::Row> rows;
    for (int i = 0; i < names.size(); ++i) {
        // QFINDTESTDATA looks the file up relative to the test. It gives an empty path, with a
        // warning, when the file is not found.
        const QString file = QFINDTESTDATA("data/characters/" + names.at(i) + ".png");
        rows.append({i + 1, QUrl::fromLocalFile(file).toString(), i % 2 == 0});
    }
    return rows;
}

QColor blend(const QColor &under, const QColor &over, qreal alpha)
{
    // Mixes each channel linearly. For example, #0a3c5f at 0.8 over white gives red 51 + 8 = 59,
    // green 51 + 48 = 99 and blue 51 + 76 = 127.
    return QColor::fromRgbF(under.redF() * (1 - alpha) + over.redF() * alpha,
                            under.greenF() * (1 - alpha) + over.greenF() * alpha,
                            under.blueF() * (1 - alpha) + over.blueF() * alpha);
}

int distance(const QColor &a, const QColor &b)
{
    // Sum of the absolute channel differences, from 0 to 765; alpha is ignored.
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// The largest difference of one colour channel between two images of the
// same size; 256 when the sizes differ.
int largestDifference(const QImage &a, const QImage &b)
{
    // 256 is above any single channel difference, so images of unequal size fail every tolerance
    // of 255 or less.
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = qMax(largest,
                           qMax(qAbs(qRed(p) - qRed(q)),
                                qMax(qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)))));
        }
    return largest;
}

} // namespace

class TestRendering : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowHarness> h;

    // A failed grab is only warned about. The null image then fails whichever comparison uses it.
    QImage frame()
    {
        QImage image = h->window()->grabWindow();
        if (image.isNull())
            qWarning("grabbing the window gave no image");
        // Colour only: the unused byte of 32-bit formats may differ.
        return image.convertToFormat(QImage::Format_RGB888);
    }

    // Colour only, as frame() gives it.
    QImage settledFrame() { return FrameGrab::settled(h->window(), QImage::Format_RGB888); }

    // Three kinds of call: "hover@x,y" moves the pointer, "success" and "error" are given a title
    // and a message without their result being checked, and every other name must return true from
    // the root.
    void callAll(const QStringList &calls)
    {
        for (const QString &call : calls) {
            if (call.startsWith("hover@")) {
                // mid(6) drops "hover@", so "hover@302,328" becomes the point (302, 328).
                const QStringList at = call.mid(6).split(',');
                h->hover(QPoint(at.at(0).toInt(), at.at(1).toInt()));
            } else if (call == "success" || call == "error")
                h->callRoot(call.toUtf8().constData(),
                            {QStringLiteral("Title"), QStringLiteral("Message")});
            else
                QVERIFY2(h->callRoot(call.toUtf8().constData()), qPrintable(call));
        }
    }

private slots:
    // A fresh harness per row, given the six rows before it loads.
    void init()
    {
        h = std::make_unique<MainWindowHarness>();
        h->model().setRows(sixRows());
        QVERIFY(h->load());
    }

    void cleanup() { h.reset(); }

    void pixels_data()
    {
        QTest::addColumn<bool>("home");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QPoint>("at");
        // Expected colour; alpha < 255 means "this colour laid at that alpha
        // over what was there before the calls".
        QTest::addColumn<QColor>("colour");
        // The largest distance allowed between the shown and the expected colour. It is wider
        // where a gradient or an edge lies under the point.
        QTest::addColumn<int>("tolerance");

        QTest::newRow("splash background")
            << false << QStringList{} << QPoint(5, 5) << QColor("#009ccf") << 6;
        QTest::newRow("splash under the logos")
            << false << QStringList{} << QPoint(1000, 740) << QColor("#009ccf") << 6;
        QTest::newRow("side panel top")
            << true << QStringList{} << QPoint(100, 188) << QColor("#d2005e") << 24;
        QTest::newRow("side panel bottom")
            << true << QStringList{} << QPoint(100, 650) << QColor("#e68164") << 12;
        QTest::newRow("custom tile")
            << true << QStringList{} << QPoint(237 + 6, 528 + 60) << QColor("#ffffff") << 6;
        QTest::newRow("code field")
            << true << QStringList{} << QPoint(389 + 125, 603) << QColor("#ffffff") << 6;
        QTest::newRow("synchronise button top")
            << true << QStringList{} << QPoint(815 + 82, 531) << QColor("#009ccf") << 20;
        QTest::newRow("tile") << true << QStringList{} << QPoint(237 + 120, 263 + 6)
                              << QColor("#ffffff") << 6;
        QTest::newRow("selected marker")
            << true << QStringList{} << QPoint(237 + 10 + 2, 263 + 103 + 8) << QColor("#009ccf")
            << 30;
        // Hover highlights, drawn where the pointer rests ("hover@x,y").
        QTest::newRow("tile, hovered") << true << QStringList{"hover@302,328"}
                                       << QPoint(237 + 65, 263 + 5) << QColor("#f5f5f5") << 4;
        QTest::newRow("select all, hovered") << true << QStringList{"hover@914,431"}
                                             << QPoint(849 + 5, 411 + 20) << QColor("#f5f5f5") << 4;
        // Alpha 0x33 makes the expected colour 20% white over the pixel as it was before the
        // hover.
        QTest::newRow("English, hovered")
            << true << QStringList{"hover@890,26"} << QPoint(855 + 5, 6 + 5)
            << QColor(255, 255, 255, 0x33) << 8;
        QTest::newRow("loading veil") << true << QStringList{"showLoader"} << QPoint(30, 700)
                                      << QColor(255, 255, 255, 0x4c) << 6;
        // All five overlays share the same veil, checked at one point clear of their panels.
        for (const QString &call : QStringList{"syncStart", "success", "error", "internetError",
                                               "connectDeviceFeedback"}) {
            const QByteArray name = call.toUtf8();
            QColor veil("#0a3c5f");
            veil.setAlphaF(0.8);
            QTest::newRow(name + ": veil")
                << true << QStringList{call} << QPoint(30, 700) << veil << 8;
        }
        // The connect overlay is left out here, since its panel is a gradient that the next two
        // rows check at the top and bottom.
        for (const QString &call : QStringList{"syncStart", "success", "error", "internetError"})
            QTest::newRow(call.toUtf8() + ": white panel")
                << true << QStringList{call} << QPoint(73 + 40, 85 + 300) << QColor("#ffffff") << 6;
        QTest::newRow("connect panel top") << true << QStringList{"connectDeviceFeedback"}
                                           << QPoint(73 + 30, 85 + 40) << QColor("#009ccf") << 20;
        QTest::newRow("connect panel bottom")
            << true << QStringList{"connectDeviceFeedback"} << QPoint(73 + 30, 85 + 560)
            << QColor("#37bfe9") << 20;
        QTest::newRow("progress track")
            << true << QStringList{"syncStart"} << QPoint(73 + 439 + 140, 85 + 460 + 5)
            << QColor("#f5f5f5") << 6;
        // "half" is not a root call. pixels removes it and sets the progress to 50 after the other
        // calls.
        QTest::newRow("progress bar at 50%")
            << true << QStringList{"syncStart", "half"} << QPoint(73 + 291 + 140, 85 + 460 + 5)
            << QColor("#2173be") << 6;
    }

    void pixels()
    {
        QFETCH(bool, home);
        QFETCH(QStringList, calls);
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        QFETCH(int, tolerance);
        if (home)
            QVERIFY(h->showHomepage());
        // Taken after the homepage appears but before the calls, as the base for any expected
        // colour with alpha.
        const QColor before = settledFrame().pixelColor(at);
        // removeAll returns how many entries it removed, so this both detects and strips the
        // marker.
        const bool half = calls.removeAll("half") > 0;
        callAll(calls);
        if (half)
            h->callRoot("updateProgressBar", {QVariant(50.0f)});
        const QColor shown = settledFrame().pixelColor(at);
        // An opaque colour is expected as it is; otherwise it is blended over the earlier pixel at
        // its own alpha.
        const QColor expected =
            colour.alpha() == 255 ? colour : blend(before, colour, colour.alphaF());
        QVERIFY2(distance(shown, expected) <= tolerance,
                 qPrintable(QStringLiteral("%1 instead of %2").arg(shown.name(), expected.name())));
    }

    void gridRowsScrollInsideTheirBox()
    {
        QVERIFY(h->showHomepage());
        QQuickItem *grid = h->currentPage()->findChild<QQuickItem *>("charactersGrid");
        QVERIFY(grid);
        QTRY_COMPARE(grid->property("count").toInt(), 6);
        // Half-way between the rows, tiles of both rows are cut at the box's
        // edges: above and below the box nothing changes.
        const QRect above(237, 263 - 40, 770, 40), box(237, 263, 770, 130),
            below(237, 393, 770, 40);
        const QImage before = settledFrame();
        // 65 is half the box's height of 130, so both rows are cut at the edges.
        grid->setProperty("contentY", 65);
        const QImage scrolled = settledFrame();
        // Outside the box, the frame must stay the same pixel for pixel.
        QCOMPARE(scrolled.copy(above), before.copy(above));
        QCOMPARE(scrolled.copy(below), before.copy(below));
        QVERIFY(scrolled.copy(box) != before.copy(box));
    }

    void smallerWindowShowsTheCanvasUnscaled()
    {
        QVERIFY(h->showHomepage());
        const QImage full = frame();
        // The unscaled canvas fills a window of 1024x768.
        QCOMPARE(full.size(), QSize(1024, 768));

        h->window()->resize(640, 480);
        QTRY_COMPARE(h->window()->contentItem()->size(), QSizeF(640, 480));
        // The scroll bars may cover the last pixels at the right and bottom.
        const QRect seen(0, 0, 620, 460);
        // The 620x460 region leaves out the last 20 pixels where scroll bars may lie. A channel
        // difference up to 2 is allowed.
        QTRY_VERIFY(largestDifference(frame().copy(seen), full.copy(seen)) <= 2);

        QObject *flickable = h->itemById("stackView")->parentItem()->parentItem();
        // Scrolls to the far corner, 384 and 288. The visible region must then match the full
        // frame shifted by that offset.
        flickable->setProperty("contentX", 1024 - 640);
        flickable->setProperty("contentY", 768 - 480);
        // Gradients may be dithered differently at another offset.
        QTRY_VERIFY(largestDifference(frame().copy(seen),
                                      full.copy(seen.translated(1024 - 640, 768 - 480))) <= 2);
    }
};

// QTEST_MAIN creates the application and runs every private slot as a test.
QTEST_MAIN(TestRendering)
#include "tst_rendering.moc"
