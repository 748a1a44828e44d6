#pragma once

// Lowers the calling thread below the window's thread, so that its work
// never takes a processor the window needs. Linux gives threads of the
// normal scheduling class one priority unless their nice values differ, and
// a thread started from a lowered one inherits its value: Qt's own network
// thread, started by a lowered transfer thread, is lowered with it.
class ThreadNiceness
{
public:
    // How far below the window: a run's threads, and further below, checks
    // that no one waits for.
    enum Level { BelowWindow = 5, Background = 10 };
    static void lowerCallingThread(Level level);
};
