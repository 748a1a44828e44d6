#include "sync/VerifyThread.h"

#include "core/ThreadNiceness.h"
#include "sync/VerifyQueue.h"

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
    // Hashing never takes a processor from the window.
    ThreadNiceness::lowerCallingThread(ThreadNiceness::BelowWindow);
    if (m_queue)
        m_queue->verify();
    emit verifyCompleted();
}
