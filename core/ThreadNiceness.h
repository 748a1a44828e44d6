#pragma once

// Keeps the window's thread first for the processor. Linux gives threads of
// the normal scheduling class one priority unless their nice values differ,
// and a thread started from another inherits its nice value and time slice:
// Qt's own network thread, started by a lowered transfer thread, is lowered
// with it.
class ThreadNiceness
{
public:
    // How far below the window: a run's threads, and further below, checks
    // that no one waits for.
    enum Level { BelowWindow = 5, Background = 10 };
    // Lowers the calling thread, with the system's usual time slice.
    static void lowerCallingThread(Level level);
    // The window's thread: short time slices, so that when it wakes it takes
    // a processor from a busy thread at once instead of waiting for the end
    // of that thread's slice. Linux 6.12 and later; elsewhere nothing
    // changes.
    static void favourCallingThread();
};
