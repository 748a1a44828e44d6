// How a run of the queue stops early and how every run ends: the user's
// stop, a full box, a box gone or changed.

#include "sync/Queue.h"

#include "sync/SyncLogging.h"

void Queue::interrupt()
{
    m_interruptRequested = true;
    // A download under way stops now, whether or not its bytes come: the
    // worker is told to abort it (queued to its thread), and the run ends
    // once the writer has finished the file it may be writing. A file
    // waiting for its next try ends the same way: its wait is cancelled.
    // Without a download, the next process() takes the request.
    if (m_downloadFile && !m_interruptHandled && !m_runEnded) {
        m_interruptHandled = true;
        qCInfo(lcSync) << "download interrupted";
        settle(m_downloadFile, FileLifecycle::Event::Interrupted);
    }
}

void Queue::writeFailed(quint64 file, bool noSpace)
{
    // The rest of its body would go nowhere: its download stops now. A full
    // box takes no further file either, and the run ends.
    if (noSpace && !m_boxFull && !m_runEnded && !m_entries.empty()) {
        qCInfo(lcSync) << "the box is full; nothing more is fetched";
        m_boxFull = true;
        boxLost();
    }
    settle(file, FileLifecycle::Event::WriterFailed);
}

void Queue::boxLost()
{
    if (m_boxGone || m_runEnded || m_entries.empty())
        return;
    m_boxGone = true;
    // Nothing more can be written, so nothing more is fetched: the files not
    // yet started count as not copied, the download under way stops, and the
    // run ends once the writer has reported what it holds.
    for (std::size_t i = m_next; i < m_entries.size(); ++i) {
        if (!m_entries[i]->started && !m_entries[i]->finished) {
            m_entries[i]->finished = true;
            m_entries[i]->failed = true;
            ++m_failedCount;
        }
    }
    m_next = m_entries.size();
    if (m_downloadFile)
        settle(m_downloadFile, FileLifecycle::Event::BoxGone);
    else
        endRunIfDone();
}

// The one place where a run ends.
void Queue::endRunIfDone()
{
    // An empty list is a run cleared by the controller: it has ended.
    if (m_runEnded || m_downloadFile || !m_flights.empty() || m_entries.empty())
        return;
    if (m_interruptHandled) {
        m_runEnded = true;
        emit syncInterrupted();
        return;
    }
    bool pending = false;
    for (std::size_t i = m_next; i < m_entries.size() && !pending; ++i)
        pending = !m_entries[i]->started && !m_entries[i]->finished;
    if (pending)
        return;
    m_runEnded = true;
    emit syncCompleted();
}
