/*
 * Keeps one RetryPolicy per file index and a single wait shared by all of them. afterFailure takes
 * the wait from the policy, scales it, records the deadline and reason, and fires the single-shot
 * timer at once. step then rearms the timer until the deadline, emitting tick each time and due at
 * the end.
 */
#include "sync/FileRetries.h"

#include "sync/SyncLogging.h"

FileRetries::FileRetries(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FileRetries::step);
}

void FileRetries::clear()
{
    m_timer.stop();
    m_policies.clear();
}

RetryPolicy &FileRetries::policy(std::size_t index)
{
    // Grows on demand: index 3 on an empty vector creates four default policies.
    if (index >= m_policies.size())
        m_policies.resize(index + 1);
    return m_policies[index];
}

bool FileRetries::afterFailure(std::size_t index, Reason reason, qint64 retryAfter,
                               bool bodyArrived)
{
    RetryPolicy &p = policy(index);
    const qint64 wait = p.nextTry(retryAfter, bodyArrived);
    if (wait < 0)
        return false;
    const qint64 scaled = qint64(double(wait) * m_scale);
    qCInfo(lcSync) << "trying again in" << scaled << "ms, retry" << p.retries() << "of"
                   << RetryPolicy::maxRetries;
    m_reason = reason;
    m_until = QDeadlineTimer(scaled, Qt::PreciseTimer);
    // From the event loop, even without a wait: the failed try ends first.
    m_timer.start(0);
    return true;
}

bool FileRetries::afterDigestMismatch(std::size_t index)
{
    return policy(index).retryAfterDigestMismatch();
}

void FileRetries::step()
{
    const qint64 left = m_until.remainingTime();
    if (left <= 0) {
        emit due();
        return;
    }
    // Wakes when the whole seconds shown change, and at the end.
    m_timer.start(int(left % 1000 ? left % 1000 : 1000));
    emit tick();
}

void FileRetries::describe(QVariantMap &numbers) const
{
    if (!waiting())
        return;
    const qint64 left = std::max<qint64>(m_until.remainingTime(), 0);
    // Rounds up, so 1 ms left shows as 1 second.
    numbers.insert(QStringLiteral("retryIn"), int((left + 999) / 1000));
    numbers.insert(QStringLiteral("retryReason"),
                   m_reason == ServiceBusy ? QStringLiteral("service")
                                           : QStringLiteral("connection"));
}
