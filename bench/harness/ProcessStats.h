#pragma once

#include <QtGlobal>

// Figures the kernel keeps about this process (Linux /proc/self).
namespace ProcessStats {

// Bytes returned by read-like calls so far, all threads (the "rchar" line
// of /proc/self/io); -1 when unavailable.
qint64 bytesRead();
// The same for the calling thread alone.
qint64 bytesReadByThisThread();
// A line of /proc/self/status in KiB, e.g. "VmHWM" (peak resident size) or
// "VmRSS"; -1 when unavailable.
qint64 statusKiB(const char *key);

// Context switches (voluntary and involuntary) of the whole process so far,
// and of the calling thread alone; -1 when unavailable.
qint64 contextSwitches();
qint64 contextSwitchesOfThisThread();

// Processor time (user and system) of the whole process so far, all its
// threads, in seconds; -1 when unavailable.
double processorSeconds();

} // namespace ProcessStats
