/*
 * start resets the figures and samples the clocks. Each timer tick measures the wall time and this
 * thread's processor time since the previous tick, keeping the longest gap with its processor time
 * and start, and the largest processor stretch with its start. stop takes a last tick and
 * completes the run-queue wait.
 */
#include "GapMonitor.h"

#include <cstdio>
#include <time.h>

namespace {

qint64 clockNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Nanoseconds the calling thread has waited in the run queue (the second
// field of /proc/thread-self/schedstat); 0 when unavailable.
qint64 runQueueWaitNs()
{
    FILE *f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f)
        return 0;
    long long running = 0;
    long long waiting = 0;
    const int fields = std::fscanf(f, "%lld %lld", &running, &waiting);
    std::fclose(f);
    // Fewer than two parsed fields count as unavailable, so the reading is 0.
    return fields == 2 ? waiting : 0;
}

} // namespace

GapMonitor::GapMonitor(int intervalMs, QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &GapMonitor::tick);
}

void GapMonitor::start()
{
    m_longestNs = m_longestBusyNs = m_maxBusyNs = m_maxBusyAtNs = m_longestAtNs = 0;
    // Negated here; stop adds the later reading, so 40 ms then 55 ms leaves 15 ms waited in
    // between.
    m_waitNs = -runQueueWaitNs();
    m_startNs = clockNs(CLOCK_MONOTONIC);
    m_clock.start();
    // m_clock restarts at zero, so the first gap runs from start() to the first tick.
    m_lastNs = 0;
    m_lastCpuNs = clockNs(CLOCK_THREAD_CPUTIME_ID);
    m_timer.start();
}

void GapMonitor::stop()
{
    tick(); // the stretch since the last tick counts too
    m_timer.stop();
    m_waitNs += runQueueWaitNs();
}

void GapMonitor::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 cpu = clockNs(CLOCK_THREAD_CPUTIME_ID);
    const qint64 gap = now - m_lastNs;
    const qint64 busy = cpu - m_lastCpuNs;
    if (gap > m_longestNs) {
        m_longestNs = gap;
        m_longestBusyNs = busy;
        // The previous tick's offset, where the gap began; the accessors add m_startNs to it.
        m_longestAtNs = m_lastNs;
    }
    if (busy > m_maxBusyNs) {
        m_maxBusyNs = busy;
        m_maxBusyAtNs = m_lastNs;
    }
    m_lastNs = now;
    m_lastCpuNs = cpu;
}
