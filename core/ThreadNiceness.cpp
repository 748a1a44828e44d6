#include "core/ThreadNiceness.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

void ThreadNiceness::lowerCallingThread(Level level)
{
#ifdef Q_OS_LINUX
    // Per thread on Linux (the thread's id, not the process's).
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), int(level));
#else
    Q_UNUSED(level)
#endif
}
