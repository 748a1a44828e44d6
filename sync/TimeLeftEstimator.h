#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <deque>
#include <functional>

// Estimates how long a transfer has left from its bytes per second over the
// last ten seconds, and says it the way people read it.
//
// The estimate is held back until the transfer has run for three seconds and
// moved 5 % of its bytes, since the first seconds' rate says little. Once
// shown it changes at most once a second. The rate is measured second by
// second; a second more than twice or less than half as fast as the rate of
// the shown estimate is left out of it, so a short stall or burst does not
// throw the estimate around, until such seconds have lasted ten seconds: then
// the new rate is the rate. A whole window without any progress takes the
// estimate away until bytes move again.
//
// The clock is injected (milliseconds, monotonic) so tests drive it.
class TimeLeftEstimator
{
public:
    using Clock = std::function<qint64()>;

    static constexpr qint64 windowMs = 10000;
    static constexpr qint64 settleMs = 3000;
    static constexpr qint64 holdMs = 1000;

    // Without a clock: a monotonic one of its own.
    explicit TimeLeftEstimator(Clock clock = Clock());

    // A new transfer of total bytes starts now.
    void start(qint64 totalBytes);
    // Bytes done so far (of the total given to start()).
    void update(qint64 doneBytes);

    // Seconds left as shown, -1 while nothing is shown.
    qint64 secondsLeft() const { return m_shown; }
    // "about 2 min" and the like; empty while nothing is shown.
    QString text(const QLocale &locale = QLocale()) const;
    // The wording of a number of seconds left.
    static QString describe(qint64 seconds, const QLocale &locale = QLocale());

private:
    // One second (or a little more) of the transfer.
    struct Second
    {
        qint64 bytes;
        qint64 ms;
        // Out of the band around the shown estimate's rate.
        bool off;
    };
    void closeSecond(qint64 now, qint64 done);

    Clock m_clock;
    qint64 m_total = 0;
    qint64 m_startedAt = 0;
    // The second being measured.
    qint64 m_secondAt = 0;
    qint64 m_secondDone = 0;
    std::deque<Second> m_window;
    qint64 m_shown = -1;
    qint64 m_shownAt = 0;
    // Bytes per millisecond the shown estimate was made with (0: none).
    double m_rate = 0;
};
