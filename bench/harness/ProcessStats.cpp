#include "ProcessStats.h"

#include <cstdio>
#include <cstring>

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
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            long long parsed = 0;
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

} // namespace ProcessStats
