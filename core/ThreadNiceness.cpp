#include "core/ThreadNiceness.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstdint>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel's struct sched_attr as of its first version (48 bytes), which
// every kernel with sched_setattr() takes.
struct SchedAttr
{
    std::uint32_t size = sizeof(SchedAttr);
    std::uint32_t policy = SCHED_OTHER;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    // For the normal class, the time slice asked for (0: the default).
    std::uint64_t runtime = 0;
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
};
static_assert(sizeof(SchedAttr) == 48, "the kernel's first sched_attr");

// The shortest slice the kernel grants: 0.1 ms.
constexpr std::uint64_t shortSliceNs = 100 * 1000;

pid_t callingThread()
{
    return pid_t(::syscall(SYS_gettid));
}

bool setAttributes(int nice, std::uint64_t slice)
{
    SchedAttr attributes;
    attributes.nice = nice;
    attributes.runtime = slice;
    return ::syscall(SYS_sched_setattr, callingThread(), &attributes, 0u) == 0;
}

} // namespace
#endif

void ThreadNiceness::lowerCallingThread(Level level)
{
#ifdef Q_OS_LINUX
    // A slice shortened for the window's thread is not passed on to workers
    // started from it. Per thread on Linux (the thread's id, not the
    // process's).
    if (!setAttributes(int(level), 0))
        ::setpriority(PRIO_PROCESS, id_t(callingThread()), int(level));
#else
    Q_UNUSED(level)
#endif
}

void ThreadNiceness::favourCallingThread()
{
#ifdef Q_OS_LINUX
    // The nice value stays as it is: only then may any user ask for this.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(callingThread()));
    if (errno == 0)
        setAttributes(nice, shortSliceNs);
#endif
}
