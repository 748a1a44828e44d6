#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Watches the event loop of the thread it lives in: a short repeating timer
// notes the time between two of its turns; the longest such gap is how long
// the loop was kept from doing anything else.
//
// For each gap it also notes the processor time the thread itself used in
// it, which tells a loop kept busy by its own work (as much processor time
// as wall time) from one whose thread was waiting for a processor that
// other processes held (little processor time), and the thread's total
// waiting time in the run queue.
class GapMonitor : public QObject
{
    Q_OBJECT
public:
    explicit GapMonitor(int intervalMs = 5, QObject *parent = nullptr);

    void start();
    void stop();
    int intervalMs() const { return m_timer.interval(); }

    // Longest time between two ticks since start(), in milliseconds.
    double longestGapMs() const { return m_longestNs / 1e6; }
    // Processor time this thread used during that longest gap.
    double longestGapBusyMs() const { return m_longestBusyNs / 1e6; }
    // Largest processor time this thread used between two ticks.
    double longestBusyMs() const { return m_maxBusyNs / 1e6; }
    // When the stretch of largest processor time began, CLOCK_MONOTONIC.
    double longestBusyStart() const { return (m_startNs + m_maxBusyAtNs) / 1e9; }
    // When the longest gap began, in seconds of CLOCK_MONOTONIC (to find it
    // in a profiler's record taken with that clock).
    double longestGapStart() const { return (m_startNs + m_longestAtNs) / 1e9; }
    // Time this thread spent runnable but waiting for a processor.
    double runQueueWaitMs() const { return m_waitNs / 1e6; }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_longestBusyNs = 0;
    qint64 m_maxBusyNs = 0;
    qint64 m_maxBusyAtNs = 0;
    qint64 m_longestAtNs = 0;
    qint64 m_startNs = 0;
    qint64 m_waitNs = 0;
};
