#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Watches the event loop of the thread it lives in: a short repeating timer
// notes the time between two of its turns; the longest such gap is how long
// the loop was kept from doing anything else.
class GapMonitor : public QObject
{
    Q_OBJECT
public:
    explicit GapMonitor(int intervalMs = 5, QObject *parent = nullptr);

    void start();
    void stop();
    // Longest time between two ticks since start(), in milliseconds.
    double longestGapMs() const { return m_longestNs / 1e6; }
    int intervalMs() const { return m_timer.interval(); }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};
