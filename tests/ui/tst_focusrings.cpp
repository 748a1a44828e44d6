// Whether a focus ring can be seen: each focusable control is reached from
// the keyboard, the window is grabbed with its ring and again with the ring
// hidden, and the pixels the ring changes must differ from what lies beneath
// by at least 3:1 over an area of a two-pixel line around the ring. Needs a
// real display (it runs under Xvfb), as grabbing the window does.

#include "tests/support/GreekCatalogue.h"
#include "tests/ui/FrameGrab.h"
#include "tests/ui/MainWindowHarness.h"

#include <QQuickItem>
#include <QTranslator>
#include <QtTest>
#include <cmath>

namespace {

// Relative luminance of an sRGB colour. Each channel is made linear: at or below 0.03928 by
// dividing by 12.92, above that by the 2.4 power curve. The channels are then weighted, so white
// gives 1 and black 0.
double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The lighter luminance over the darker, each plus 0.05. It runs from 1 for equal colours to 21
// for black on white, and the order of the two arguments does not matter.
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Only the class name's prefix is compared, so any class whose name begins with FocusRing counts
// as a ring.
bool isRing(const QQuickItem *item)
{
    return QByteArray(item->metaObject()->className()).startsWith("FocusRing");
}

// Walks the item tree depth first. An invisible item hides its whole subtree, and a ring's own
// children are not searched, so no ring is counted twice.
void visibleRings(QQuickItem *item, QList<QQuickItem *> *rings)
{
    if (!item->isVisible())
        return;
    if (isRing(item)) {
        rings->append(item);
        return;
    }
    for (QQuickItem *child : item->childItems())
        visibleRings(child, rings);
}

} // namespace

class TestFocusRings : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowHarness> h;
    QTranslator greek;

    // Replays one row's steps in order. A "key:" step names a Qt::Key without its Key_ prefix. A
    // few names call the root with fixed arguments or set a property. Any other step calls the
    // root's function of that name with no arguments.
    void act(const QStringList &steps)
    {
        const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
        for (const QString &step : steps) {
            if (step.startsWith("key:")) {
                // For "key:Backtab" this looks up "Key_Backtab". keyToValue gives -1 for an
                // unknown name, which fails the row and prints the step.
                const int key = keys.keyToValue(("Key_" + step.mid(4)).toLatin1().constData());
                QVERIFY2(key != -1, qPrintable(step));
                QTest::keyClick(h->window(), Qt::Key(key));
                QTest::qWait(50); // a dialog opens through the event loop
            } else if (step == "success" || step == "error") {
                QVERIFY(h->callRoot(step.toUtf8().constData(),
                                    {QStringLiteral("Title"), QStringLiteral("Message")}));
            } else if (step == "ejectable") {
                h->root()->setProperty("boxEjectable", true);
            } else if (step == "not-copied") {
                // Opens the error screen, then passes showErrorDetail a map with a line and retry
                // set to true.
                QVERIFY(h->callRoot("error", {QStringLiteral("T"), QStringLiteral("M")}));
                QVERIFY(h->callRoot(
                    "showErrorDetail",
                    {QVariantMap{{"line", QStringLiteral("Owl (2)")}, {"retry", true}}}));
            } else {
                QVERIFY2(h->callRoot(step.toUtf8().constData()), qPrintable(step));
            }
        }
    }

private slots:
    // Runs after each row. It drops the window and removes the Greek translator, so the next row
    // starts from a fresh harness and untranslated.
    void cleanup()
    {
        h.reset();
        QCoreApplication::removeTranslator(&greek);
    }

    void ringStandsOut_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("steps");

        struct Row
        {
            const char *name;
            QStringList steps;
        };
        const QList<Row> rows = {
            {"a tile, all on the box", {"key:Home"}},
            {"a tile, none on the box", {"key:Right"}},
            {"the last tile", {"key:End"}},
            {"the second language", {"key:Backtab"}},
            {"the first language", {"key:Backtab", "key:Backtab"}},
            {"select all", {"key:Tab"}},
            {"the code field", {"key:Tab", "key:Tab"}},
            {"synchronize", {"key:Tab", "key:Tab", "key:Tab"}},
            {"the progress's close button", {"syncStart", "key:Tab"}},
            {"the success's close button", {"success", "key:Tab"}},
            {"the error's close button", {"error", "key:Tab"}},
            {"try again after files not copied", {"not-copied", "key:Tab"}},
            {"try again after no internet", {"internetError", "key:Tab"}},
            {"check device", {"connectDeviceFeedback", "key:Tab"}},
            {"the removal's Cancel", {"key:Delete"}},
            {"the removal's Remove", {"key:Delete", "key:Tab"}},
            {"eject on the success screen", {"ejectable", "success", "key:Tab"}},
            {"eject on the side panel", {"ejectable", "key:Backtab", "key:Backtab", "key:Backtab"}},
        };
        // Each of the 18 rows runs once in English and once in Greek, 36 in all, named like "el:
        // select all".
        for (const char *language : {"en", "el"})
            for (const Row &row : rows)
                QTest::newRow(qPrintable(QString(language) + ": " + row.name))
                    << QString(language) << row.steps;
    }

    void ringStandsOut()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, steps);

        // The translator is installed before the harness is made. The retranslate call below makes
        // the loaded page re-read its texts.
        if (language == "el") {
            QVERIFY2(GreekCatalogue::load(&greek), qPrintable(GreekCatalogue::path()));
            QCoreApplication::installTranslator(&greek);
        }
        h = std::make_unique<MainWindowHarness>();
        // The first tile with all its stories on the box (it can be
        // removed), the second with none, the rest not known.
        h->model().setRows({{101, QString(), true, QStringLiteral("all"), QStringLiteral("Fox")},
                            {108, QString(), false, QStringLiteral("none"), QStringLiteral("Owl")},
                            {115, QString(), true, QString(), QStringLiteral("Bear")},
                            {122, QString(), false, QString(), QStringLiteral("Cat")}});
        QVERIFY(h->load());
        h->publishBoxInventory();
        h->engine().retranslate();
        h->root()->setProperty("selectedLanguage", language);
        h->root()->setProperty("boxFreeSpace", 1.23e9);
        QVERIFY(h->showHomepage());
        // The pointer away from every control.
        h->hover(QPoint(2, 766));
        // The steps start from the homepage with the pointer parked, so only keyboard focus can
        // show a ring.
        act(steps);

        // Exactly one ring shows, around the focused control.
        QList<QQuickItem *> rings;
        visibleRings(h->window()->contentItem(), &rings);
        // A second visible ring, or none at all, fails here before any pixels are read.
        QCOMPARE(rings.size(), 1);
        QQuickItem *ring = rings.first();
        // The ring's rectangle in scene coordinates, rounded outward and grown by two pixels on
        // each side, so pixels drawn just outside the item still count.
        const QRect box = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()))
                              .toAlignedRect()
                              .adjusted(-2, -2, 2, 2);

        const QImage with = FrameGrab::settled(h->window(), QImage::Format_RGB32);
        // Only the ring is hidden between the two grabs, so the frames differ just where it was
        // drawn. Both frames are RGB32, so pixels compare as plain values.
        ring->setProperty("visible", false);
        const QImage without = FrameGrab::settled(h->window(), QImage::Format_RGB32);
        QVERIFY(!with.isNull() && with.size() == without.size());

        int strong = 0;
        int changed = 0;
        // The box is clamped to the image, so a ring at the window's edge reads no pixel outside
        // it.
        for (int y = qMax(0, box.top()); y <= qMin(with.height() - 1, box.bottom()); ++y)
            for (int x = qMax(0, box.left()); x <= qMin(with.width() - 1, box.right()); ++x) {
                const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
                // Unchanged pixels are skipped. "changed" counts every differing pixel for the
                // failure message, and "strong" counts only those at 3:1 or more.
                if (a == b)
                    continue;
                ++changed;
                if (contrast(a, b) >= 3.0)
                    ++strong;
            }
        // A two-pixel line along the ring's rounded outline, less a little
        // for the smoothing of its corners.
        const double w = ring->width(), ht = ring->height();
        // The radius is clamped to half the shorter side, the most a rounded rectangle can take.
        const double r = qMin(ring->property("radius").toDouble(), qMin(w, ht) / 2);
        // The straight perimeter, less eight corner lengths of r, plus four quarter arcs making
        // 2πr. For a 100 by 40 ring with radius 8: 280 − 13.7 ≈ 266.3.
        const double perimeter = 2 * (w + ht) - (8 - 2 * M_PI) * r;
        // A two-pixel line along that outline, less 15 percent. For the example ring, int(2 ×
        // 266.3 × 0.85) = 452 strong pixels.
        const int needed = int(2 * perimeter * 0.85);
        QVERIFY2(strong >= needed,
                 qPrintable(QStringLiteral("%1 of %2 changed pixels reach 3:1; "
                                           "%3 needed (ring %4 x %5)")
                                .arg(strong)
                                .arg(changed)
                                .arg(needed)
                                .arg(w)
                                .arg(ht)));
        // One shape everywhere: rounded.
        QVERIFY(ring->property("radius").toDouble() >= 4);
    }
};

QTEST_MAIN(TestFocusRings)
#include "tst_focusrings.moc"
