#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QNetworkReply>

// Whether a failed try of a download is worth another, and how long to wait
// before it. A home network drops a connection now and then, and a busy
// service sends 503 for a moment: those are tried again, a bounded number of
// times, with growing waits. What another try cannot mend (a missing file,
// a refused redirect, a certificate) is final at once. One object a file of
// the run keeps the count of its tries.
class RetryPolicy
{
public:
    enum class Kind {
        Final, // never tried again
        ConnectionLost, // refused, reset, closed before the body's end, timed out
        ServiceBusy, // 408, 429, 500, 502, 503, 504
    };
    // By the transport error and the HTTP status alone (0: no reply); the
    // body of an error reply is never read for this.
    static Kind classify(QNetworkReply::NetworkError error, int httpStatus);

    // Retries after the first try of a file.
    static constexpr int maxRetries = 3;
    // The longest wait a Retry-After header is honoured for (ms).
    static constexpr qint64 maxRetryAfter = 30000;
    // The wait before retry n (1, 2, 3): 1 s, 3 s, 9 s.
    static qint64 backoff(int retry);
    // The wait after a try whose body had begun to arrive (ms): the service
    // was there a moment ago, and a broken body is resumed where it broke,
    // so the next try goes out almost at once.
    static constexpr qint64 resumeWait = 250;
    // A Retry-After value (seconds, or an HTTP date) as a wait in ms, at most
    // maxRetryAfter; -1 when absent or unreadable.
    static qint64 retryAfter(const QByteArray &value,
                             const QDateTime &now = QDateTime::currentDateTimeUtc());

    // The wait before the next try after a failure worth another (ms): the
    // server's Retry-After (ms, -1: none) when it gave one, else resumeWait
    // when the failed try had received part of the body, else the backoff;
    // -1 once the retries are used up. Every retry counts, however short
    // its wait.
    qint64 nextTry(qint64 retryAfterMs, bool bodyArrived = false);
    // A body whose whole-file digest differs is fetched once more from the
    // start: true the first time, false after.
    bool retryAfterDigestMismatch();
    int retries() const { return m_retries; }

private:
    int m_retries = 0;
    bool m_digestRetried = false;
};
