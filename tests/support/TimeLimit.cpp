/*
 * Runs onExpiry on its own thread once ms milliseconds pass, unless the object is destroyed first.
 */
#include "tests/support/TimeLimit.h"

#include <chrono>

TimeLimit::TimeLimit(int ms, std::function<void()> onExpiry)
    : m_thread([this, ms, onExpiry = std::move(onExpiry)] {
          std::unique_lock<std::mutex> lock(m_mutex);
          // The predicate guards against spurious wake-ups; onExpiry runs with m_mutex held, so
          // the destructor waits until it returns.
          if (m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_left; }))
              return;
          m_expired = true;
          onExpiry();
      })
{
}

TimeLimit::~TimeLimit()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_left = true;
    }
    m_wake.notify_all();
    m_thread.join();
}
