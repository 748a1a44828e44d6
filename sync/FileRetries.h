#pragma once

#include "sync/RetryPolicy.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <vector>

// The tries of a download run's files, and the one wait between two tries:
// a timer of the main thread that ticks once a second (the detail line
// counts down) and says when the next try is due. Stopping the run cancels
// the wait at once.
class FileRetries : public QObject
{
    Q_OBJECT
public:
    explicit FileRetries(QObject *parent = nullptr);

    // Why the run waits, for the detail line.
    enum Reason { ConnectionLost, ServiceBusy };

    // Forgets every file's tries and cancels a wait.
    void clear();
    // Waits are multiplied by factor (tests shorten them).
    void setWaitScale(double factor) { m_scale = factor; }

    // After a try of file index failed in a way another may mend: starts
    // the wait before the next one and returns true; false once the file's
    // tries are used up. retryAfter: the service's wish (ms, -1: none);
    // bodyArrived: the failed try had received part of the body.
    bool afterFailure(std::size_t index, Reason reason, qint64 retryAfter, bool bodyArrived);
    // After the body of file index arrived whole with a digest that differs:
    // true the first time (fetch it once more, from the start, at once).
    bool afterDigestMismatch(std::size_t index);

    bool waiting() const { return m_timer.isActive(); }
    void cancel() { m_timer.stop(); }
    // While waiting: the seconds left and why, for the detail line.
    void describe(QVariantMap &numbers) const;

signals:
    // Once a second while waiting.
    void tick();
    // The wait is over: the next try may start.
    void due();

private:
    void step();
    RetryPolicy &policy(std::size_t index);

    std::vector<RetryPolicy> m_policies;
    QTimer m_timer;
    QDeadlineTimer m_until;
    Reason m_reason = ConnectionLost;
    double m_scale = 1.0;
};
