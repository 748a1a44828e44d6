/*
 * Turns the byte counts given to update() into the seconds left shown by text(). start() resets
 * all state for a new total. update() clamps the count and closes a measured second once holdMs
 * has passed. closeSecond() keeps the last windowMs of seconds, leaves out-of-band seconds out of
 * the rate unless they have run a whole window, and damps the new figure against the one shown.
 * describe() words the stored seconds.
 */
#include "sync/TimeLeftEstimator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <memory>

TimeLeftEstimator::TimeLeftEstimator(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] { return timer->elapsed(); };
    }
}

void TimeLeftEstimator::start(qint64 totalBytes)
{
    m_total = std::max<qint64>(totalBytes, 0);
    m_startedAt = m_clock();
    m_secondAt = m_startedAt;
    m_secondDone = 0;
    m_window.clear();
    m_shown = -1;
    m_shownAt = 0;
    m_rate = 0;
}

void TimeLeftEstimator::update(qint64 doneBytes)
{
    const qint64 now = m_clock();
    // The lower bound keeps a second's byte count from going negative if a smaller count arrives;
    // the upper bound keeps it within the total.
    const qint64 done = std::clamp<qint64>(doneBytes, m_secondDone, m_total);
    if (now - m_secondAt >= holdMs)
        closeSecond(now, done);
}

void TimeLeftEstimator::closeSecond(qint64 now, qint64 done)
{
    Second second{done - m_secondDone, now - m_secondAt, false};
    m_secondAt = now;
    m_secondDone = done;
    // second.ms is at least holdMs here, because update() checks that first, so the division never
    // meets zero.
    const double secondRate = double(second.bytes) / double(second.ms);
    second.off = m_rate > 0 && (secondRate * 2 < m_rate || secondRate > m_rate * 2);
    m_window.push_back(second);
    qint64 span = 0;
    for (const Second &s : m_window)
        span += s.ms;
    // Keeps the newest seconds that still cover windowMs. With eleven seconds of 1000 ms, the span
    // is 11000; without the oldest it is 10000, so that one goes and ten remain.
    while (span - m_window.front().ms >= windowMs) {
        span -= m_window.front().ms;
        m_window.pop_front();
    }

    // Ten seconds out of the band: the transfer has a new pace.
    qint64 offRun = 0;
    // Counts back from the newest second and stops at the first one inside the band.
    for (auto it = m_window.rbegin(); it != m_window.rend() && it->off; ++it)
        offRun += it->ms;
    const bool lasting = offRun >= windowMs;
    qint64 bytes = 0;
    qint64 ms = 0;
    for (Second &s : m_window) {
        if (lasting)
            s.off = false;
        if (!s.off) {
            bytes += s.bytes;
            ms += s.ms;
        }
    }
    // If every second in the window is out of band, ms is 0 and the previous rate stays.
    const double rate = ms > 0 ? double(bytes) / double(ms) : m_rate;

    // The 5 % test: with a total of 1000 bytes, 49 done gives 980 < 1000, so nothing is shown yet.
    if (now - m_startedAt < settleMs || done * 20 < m_total)
        return;
    if (done >= m_total) {
        m_shown = 0;
        m_shownAt = now;
        return;
    }
    if (rate <= 0) {
        // Nothing moved for a whole window: no honest estimate is left.
        m_shown = -1;
        m_rate = 0;
        return;
    }
    const double raw = double(m_total - done) / rate / 1000.0;
    double next = raw;
    if (m_shown >= 0 && !lasting) {
        // The shown figure counted down since it was shown, at least 1 s. Shown 120 s ten seconds
        // ago gives 110, so the new figure is held to 55–220.
        const double expected = std::max(1.0, double(m_shown) - double(now - m_shownAt) / 1000.0);
        next = std::clamp(raw, expected / 2, expected * 2);
    }
    m_rate = rate;
    // Capped at a hundred days, far from overflowing at a crawl.
    m_shown = qint64(std::ceil(std::min(next, 8640000.0)));
    m_shownAt = now;
}

QString TimeLeftEstimator::text(const QLocale &locale) const
{
    return m_shown < 0 ? QString() : describe(m_shown, locale);
}

QString TimeLeftEstimator::describe(qint64 seconds, const QLocale &locale)
{
    if (seconds < 60)
        return QCoreApplication::translate("TimeLeftEstimator", "less than a minute");
    // Minutes to the nearest one below an hour; to the nearest ten above, as
    // nobody reads "1 h 13 min" as more accurate than it is.
    if (seconds < 3570) {
        const qint64 minutes = std::max<qint64>(1, (seconds + 30) / 60);
        return QCoreApplication::translate("TimeLeftEstimator", "about %1 min")
            .arg(locale.toString(minutes));
    }
    // Rounds to tens of minutes: 4380 s gives 4680 / 600 = 7 tens, which is 1 h 10 min.
    const qint64 tens = (seconds + 300) / 600;
    const qint64 hours = tens / 6;
    const qint64 minutes = (tens % 6) * 10;
    if (minutes == 0)
        return QCoreApplication::translate("TimeLeftEstimator", "about %1 h")
            .arg(locale.toString(hours));
    return QCoreApplication::translate("TimeLeftEstimator", "about %1 h %2 min")
        .arg(locale.toString(hours), locale.toString(minutes));
}
