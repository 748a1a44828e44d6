#include "app/WindowGeometry.h"

#include <QtTest>

class TestWindowGeometry : public QObject
{
    Q_OBJECT
private slots:
    void geometry_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");

        QTest::newRow("full hd") << 1920 << 1040 << 1024.0f << 768.0f << 448.0f << 136.0f;
        QTest::newRow("short") << 1280 << 680 << 1024.0f << 544.0f << 128.0f << 68.0f;
        QTest::newRow("small") << 1000 << 600 << 800.0f << 480.0f << 100.0f << 60.0f;
        QTest::newRow("exact 80 percent") << 1280 << 960 << 1024.0f << 768.0f << 128.0f << 96.0f;
        // 728 * 0.8 = 582.4 in double, rounded to the nearest float: not
        // rounded to whole pixels.
        QTest::newRow("fractional") << 1920 << 728 << 1024.0f << float(728 * 0.8) << 448.0f
                                    << (728.0f - float(728 * 0.8)) * 0.5f;
        QTest::newRow("odd width") << 1281 << 961 << 1024.0f << 768.0f << 128.5f << 96.5f;
        QTest::newRow("empty screen") << 0 << 0 << 0.0f << 0.0f << 0.0f << 0.0f;
        // A screen narrower than the product would be negative; never happens
        // for sizes >= 0, but the position must stay >= 0 for any input.
        QTest::newRow("negative size") << -100 << -50 << -80.0f << -40.0f << 0.0f << 0.0f;
    }

    void geometry()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(float, width);
        QFETCH(float, height);
        QFETCH(float, x);
        QFETCH(float, y);

        const WindowGeometry g = WindowGeometry::forAvailableSize(w, h);
        QCOMPARE(g.applicationWidth, 1024.0f);
        QCOMPARE(g.applicationHeight, 768.0f);
        // Exact float equality: the single-precision rules are the point.
        QVERIFY2(g.initialWidth == width, qPrintable(QString::number(g.initialWidth)));
        QVERIFY2(g.initialHeight == height, qPrintable(QString::number(g.initialHeight)));
        QVERIFY2(g.initialX == x, qPrintable(QString::number(g.initialX)));
        QVERIFY2(g.initialY == y, qPrintable(QString::number(g.initialY)));
        QVERIFY(g.initialX >= 0.0f && g.initialY >= 0.0f);
    }
};

QTEST_GUILESS_MAIN(TestWindowGeometry)
#include "tst_windowgeometry.moc"
