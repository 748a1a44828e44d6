#include "VerifyQueue.h"

#include "Queue.h"

VerifyQueue::VerifyQueue(QObject *parent) : QObject(parent) {}

VerifyQueue::~VerifyQueue() = default;

void VerifyQueue::append(const AudioFileItem &item)
{
    m_items.push_back(std::make_unique<AudioFileItem>(item));
}

void VerifyQueue::verify()
{
    // TODO: implemented with the synchronisation engine.
}

bool VerifyQueue::hasChanges() const
{
    return m_changesFound;
}

void VerifyQueue::fillQueue(Queue *queue) const
{
    Q_UNUSED(queue)
}
