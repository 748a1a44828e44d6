#include "sync/TimeLeftEstimator.h"

#include <QtTest>

namespace {

constexpr qint64 MB = 1000 * 1000;

// A stretch of a transfer at one pace.
struct Pace
{
    double seconds;
    double bytesPerSecond;
};

// What the line says at a moment of the transfer (seconds since its start).
struct Look
{
    double at;
    QString text;
};

} // namespace

Q_DECLARE_METATYPE(QVector<Pace>)
Q_DECLARE_METATYPE(QVector<Look>)

class tst_TimeLeftEstimator : public QObject
{
    Q_OBJECT
private slots:
    void series_data();
    void series();
    void wording_data();
    void wording();
};

void tst_TimeLeftEstimator::series_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QVector<Pace>>("paces");
    QTest::addColumn<QVector<Look>>("looks");

    // Nothing before 3 s, nothing before 5 % (15 MB), then the plain
    // arithmetic of a steady pace.
    QTest::newRow("steady")
        << 300 * MB << QVector<Pace>{{300, 1 * MB}}
        << QVector<Look>{{2.9, ""},           {14.5, ""},           {15, "about 5 min"},
                         {60, "about 4 min"}, {200, "about 2 min"}, {255, "less than a minute"}};
    QTest::newRow("steady, hours") << 4500 * MB << QVector<Pace>{{4500, 1 * MB}}
                                   << QVector<Look>{{300, "about 1 h 10 min"}, {900, "about 1 h"}};
    QTest::newRow("fast, small") << 10 * MB << QVector<Pace>{{5, 2 * MB}}
                                 << QVector<Look>{{1, ""}, {3, "less than a minute"}};
    // Each doubling is within the band: the estimate follows the pace.
    QTest::newRow("rising") << 600 * MB << QVector<Pace>{{30, 1 * MB}, {30, 2 * MB}, {60, 4 * MB}}
                            << QVector<Look>{
                                   {30, "about 10 min"}, {50, "about 4 min"}, {80, "about 2 min"}};
    // A stall of 5 s holds the estimate; the transfer goes on as before.
    QTest::newRow("stall") << 300 * MB << QVector<Pace>{{60, 1 * MB}, {5, 0}, {300, 1 * MB}}
                           << QVector<Look>{
                                  {60, "about 4 min"}, {65, "about 4 min"}, {80, "about 4 min"}};
    // Nothing for longer than the window: no estimate until bytes move.
    QTest::newRow("long stall") << 300 * MB << QVector<Pace>{{60, 1 * MB}, {25, 0}, {300, 1 * MB}}
                                << QVector<Look>{{69, "about 4 min"}, {80, ""}};
    // A burst of 3 s only takes off what it fetched, never the pace.
    QTest::newRow("burst") << 600 * MB << QVector<Pace>{{40, 1 * MB}, {3, 20 * MB}, {300, 1 * MB}}
                           << QVector<Look>{
                                  {40, "about 9 min"}, {44, "about 8 min"}, {60, "about 8 min"}};
    // Three times faster for good: after ten seconds that is the pace.
    QTest::newRow("lasting change")
        << 900 * MB << QVector<Pace>{{60, 1 * MB}, {120, 3 * MB}}
        << QVector<Look>{{60, "about 14 min"}, {65, "about 14 min"}, {75, "about 4 min"}};
}

void tst_TimeLeftEstimator::series()
{
    QFETCH(qint64, total);
    QFETCH(QVector<Pace>, paces);
    QFETCH(QVector<Look>, looks);

    qint64 now = 1000000; // Any start: only differences count.
    TimeLeftEstimator estimator([&now] { return now; });
    const QLocale english(QLocale::English);
    estimator.start(total);
    const qint64 startedAt = now;
    double done = 0;
    int look = 0;
    QString text;
    qint64 changedAt = -1;
    qint64 previous = -1;
    qint64 previousAt = 0;
    // Progress comes twenty times a second, about as the transfer reports it.
    constexpr qint64 step = 50;
    for (const Pace &pace : paces) {
        const qint64 end = now + qint64(pace.seconds * 1000);
        while (now < end && look < looks.size()) {
            now += step;
            done += pace.bytesPerSecond * step / 1000.0;
            estimator.update(qint64(done));
            const qint64 shown = estimator.secondsLeft();
            if (estimator.text(english) != text) {
                QVERIFY2(
                    changedAt < 0 || now - changedAt >= 1000,
                    qPrintable(
                        QString("changed twice within a second at %1 ms").arg(now - startedAt)));
                text = estimator.text(english);
                changedAt = now;
            }
            if (shown >= 0 && previous >= 0 && shown != previous) {
                // Counted down from the previous value, at most twice or half.
                const double expected =
                    qMax(1.0, double(previous) - double(now - previousAt) / 1000.0);
                if (QTest::currentDataTag() != QByteArray("lasting change")) {
                    QVERIFY2(shown <= expected * 2 + 1 && shown >= expected / 2 - 1,
                             qPrintable(QString("jump from %1 to %2 s at %3 ms")
                                            .arg(previous)
                                            .arg(shown)
                                            .arg(now - startedAt)));
                }
            }
            if (shown != previous) {
                previous = shown;
                previousAt = now;
            }
            while (look < looks.size() && now - startedAt >= qint64(looks[look].at * 1000)) {
                QCOMPARE(estimator.text(english), looks[look].text);
                ++look;
            }
        }
    }
    QCOMPARE(look, looks.size());
}

void tst_TimeLeftEstimator::wording_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0 s") << qint64(0) << "less than a minute";
    QTest::newRow("59 s") << qint64(59) << "less than a minute";
    QTest::newRow("60 s") << qint64(60) << "about 1 min";
    QTest::newRow("89 s") << qint64(89) << "about 1 min";
    QTest::newRow("90 s") << qint64(90) << "about 2 min";
    QTest::newRow("59 min") << qint64(59 * 60) << "about 59 min";
    QTest::newRow("59 min 40 s") << qint64(59 * 60 + 40) << "about 1 h";
    QTest::newRow("1 h 12 min") << qint64(72 * 60) << "about 1 h 10 min";
    QTest::newRow("1 h 56 min") << qint64(116 * 60) << "about 2 h";
    QTest::newRow("26 h 31 min") << qint64(26 * 3600 + 31 * 60) << "about 26 h 30 min";
}

void tst_TimeLeftEstimator::wording()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(TimeLeftEstimator::describe(seconds, QLocale(QLocale::English)), text);
}

QTEST_GUILESS_MAIN(tst_TimeLeftEstimator)
#include "tst_timeleftestimator.moc"
