#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs onExpiry on a thread of its own when the scope is not left within ms
// milliseconds: for what a test must do while its main thread may hang
// (report the hang, or release what holds it).
class TimeLimit
{
public:
    TimeLimit(int ms, std::function<void()> onExpiry);
    ~TimeLimit(); // leaving the scope in time cancels onExpiry

    TimeLimit(const TimeLimit &) = delete;
    TimeLimit &operator=(const TimeLimit &) = delete;

    // Whether the time ran out (onExpiry has run or is running).
    bool expired() const { return m_expired.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_left = false;
    std::atomic_bool m_expired{false};
    std::thread m_thread;
};
