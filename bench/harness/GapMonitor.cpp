#include "GapMonitor.h"

#include <algorithm>

GapMonitor::GapMonitor(int intervalMs, QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &GapMonitor::tick);
}

void GapMonitor::start()
{
    m_longestNs = 0;
    m_clock.start();
    m_lastNs = 0;
    m_timer.start();
}

void GapMonitor::stop()
{
    tick(); // the stretch since the last tick counts too
    m_timer.stop();
}

void GapMonitor::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_longestNs = std::max(m_longestNs, now - m_lastNs);
    m_lastNs = now;
}
