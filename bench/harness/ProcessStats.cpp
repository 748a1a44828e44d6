/*
 * Reads Linux's figures for this process. procValue scans a /proc file for one key line and serves
 * the io counts and the status sizes, while getrusage gives switches and processor time. Each
 * returns -1 when its source fails.
 */
#include "ProcessStats.h"

#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

// Value of "key:" in a /proc file of "key: value" lines; -1 when absent.
qint64 procValue(const char *file, const char *key)
{
    FILE *f = std::fopen(file, "r");
    if (!f)
        return -1;
    char line[256];
    qint64 value = -1;
    const std::size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        // The key must be followed directly by ':', so "VmRSS" matches no longer key that merely
        // begins with it.
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            long long parsed = 0;
            // An unparsable value leaves -1; the scan stops at the first matching line either way.
            if (std::sscanf(line + keyLength + 1, "%lld", &parsed) == 1)
                value = parsed;
            break;
        }
    }
    std::fclose(f);
    return value;
}

} // namespace

namespace ProcessStats {

qint64 bytesRead()
{
    return procValue("/proc/self/io", "rchar");
}

qint64 bytesReadByThisThread()
{
    return procValue("/proc/thread-self/io", "rchar");
}

qint64 statusKiB(const char *key)
{
    return procValue("/proc/self/status", key);
}

qint64 contextSwitches()
{
    struct rusage usage;
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    return qint64(usage.ru_nvcsw) + qint64(usage.ru_nivcsw);
}

qint64 contextSwitchesOfThisThread()
{
    struct rusage usage;
    if (::getrusage(RUSAGE_THREAD, &usage) != 0)
        return -1;
    return qint64(usage.ru_nvcsw) + qint64(usage.ru_nivcsw);
}

double processorSeconds()
{
    struct rusage usage;
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    // E.g. 1 s 500000 µs user plus 0 s 250000 µs system gives 1.75.
    return double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 +
        double(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
}

} // namespace ProcessStats
