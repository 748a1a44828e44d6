#include "sync/VerifyThread.h"

#include "sync/VerifyQueue.h"

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

VerifyThread::VerifyThread(QObject *parent) : QThread(parent) { }

void VerifyThread::setQueue(VerifyQueue *queue)
{
    m_queue = queue;
}

// A running pass ends before its next file.
void VerifyThread::stopProcess()
{
    if (m_queue)
        m_queue->requestStop();
}

void VerifyThread::run()
{
#ifdef Q_OS_LINUX
    // Below the window's thread, so hashing never takes a processor from it
    // (SCHED_OTHER thread priorities are nice values on Linux).
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 5);
#endif
    if (m_queue)
        m_queue->verify();
    emit verifyCompleted();
}
