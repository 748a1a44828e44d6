#include "VerifyThread.h"

#include "VerifyQueue.h"

VerifyThread::VerifyThread(QObject *parent) : QThread(parent) {}

void VerifyThread::setQueue(VerifyQueue *queue)
{
    m_queue = queue;
}

// A pass cannot be cancelled once started.
void VerifyThread::stopProcess() {}

void VerifyThread::run()
{
    if (m_queue)
        m_queue->verify();
    emit verifyCompleted();
}
