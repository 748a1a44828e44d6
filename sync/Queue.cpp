#include "Queue.h"

#include "WriteFileThread.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

Queue::Queue(QObject *parent) : QObject(parent) {}

Queue::~Queue() = default;

void Queue::append(const DownloadEntry &entry)
{
    m_entries.push_back(std::make_unique<DownloadEntry>(entry));
}

void Queue::clear()
{
    m_interruptRequested = false;
    m_entries.clear();
}

void Queue::resetInterruption()
{
    m_interruptRequested = false;
    m_interruptHandled = false;
}

bool Queue::isEmpty() const
{
    return m_entries.empty();
}

void Queue::setWriteFileThread(WriteFileThread *writer)
{
    m_writer = writer;
}

// TODO: implemented with the synchronisation engine.
void Queue::process() {}

void Queue::interrupt()
{
    m_interruptRequested = true;
}

void Queue::downloadFileCallback(QNetworkReply *) {}
void Queue::downloadFileProgress(qint64, qint64) {}
void Queue::writeFileComplete() {}
