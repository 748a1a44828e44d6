// Which failed tries of a download are tried again, after how long, and how
// often.

#include "sync/RetryPolicy.h"

#include <QtTest>

// Checks RetryPolicy in three parts. classify sorts a network error and an HTTP status into
// ConnectionLost, ServiceBusy or Final. retryAfter turns a Retry-After value, given in seconds or
// as an HTTP date, into a wait in milliseconds measured from a given now. nextTry is called once
// per failed try and returns the wait before the next try, or -1 once the tries are used up; a
// digest mismatch has its own single retry that does not count against those tries.
class TestRetryPolicy : public QObject
{
    Q_OBJECT

private slots:
    void classify_data()
    {
        using E = QNetworkReply::NetworkError;
        using K = RetryPolicy::Kind;
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("kind");
        auto row = [](const char *name, E error, int status, K kind) {
            QTest::newRow(name) << int(error) << status << int(kind);
        };
        // Passing: worth another try.
        row("refused", E::ConnectionRefusedError, 0, K::ConnectionLost);
        row("closed before the end", E::RemoteHostClosedError, 200, K::ConnectionLost);
        row("closed before the end of a range", E::RemoteHostClosedError, 206, K::ConnectionLost);
        // A 200 reply that ends early without any Qt error still counts as a lost connection.
        row("short body, no error", E::NoError, 200, K::ConnectionLost);
        row("reset", E::UnknownNetworkError, 0, K::ConnectionLost);
        row("timed out", E::TimeoutError, 0, K::ConnectionLost);
        // A transfer time-out surfaces as OperationCanceledError and is treated like a dropped
        // connection.
        row("transfer timeout", E::OperationCanceledError, 0, K::ConnectionLost);
        row("network gone a moment", E::TemporaryNetworkFailureError, 0, K::ConnectionLost);
        // These statuses count as a busy service, whatever error Qt reports alongside them.
        for (int status : {408, 429, 500, 502, 503, 504})
            QTest::newRow(qPrintable(QString("HTTP %1").arg(status)))
                << int(E::UnknownContentError) << status << int(K::ServiceBusy);
        // The status decides, whatever error Qt made of it.
        row("503 with no error", E::NoError, 503, K::ServiceBusy);
        // Final.
        for (int status : {400, 401, 403, 404, 410, 416, 501, 505, 301, 302})
            QTest::newRow(qPrintable(QString("HTTP %1").arg(status)))
                << int(E::ContentNotFoundError) << status << int(K::Final);
        row("insecure redirect", E::InsecureRedirectError, 0, K::Final);
        // An insecure redirect stays final even when the redirect status is kept.
        row("insecure redirect, status kept", E::InsecureRedirectError, 302, K::Final);
        row("too many redirects", E::TooManyRedirectsError, 0, K::Final);
        row("TLS", E::SslHandshakeFailedError, 0, K::Final);
        row("unknown host", E::HostNotFoundError, 0, K::Final);
        row("unknown scheme", E::ProtocolUnknownError, 0, K::Final);
    }
    void classify()
    {
        QFETCH(int, error);
        QFETCH(int, status);
        QFETCH(int, kind);
        // The columns hold plain ints, which are cast back to the enum types here.
        QCOMPARE(int(RetryPolicy::classify(QNetworkReply::NetworkError(error), status)), kind);
    }

    void retryAfter_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("ms");
        // -1 means no usable value, so the backoff applies.
        QTest::newRow("none") << QByteArray() << qint64(-1);
        QTest::newRow("seconds") << QByteArray("2") << qint64(2000);
        QTest::newRow("spaces") << QByteArray(" 5 ") << qint64(5000);
        QTest::newRow("zero") << QByteArray("0") << qint64(0);
        QTest::newRow("up to 30 s") << QByteArray("30") << qint64(30000);
        // Longer waits are capped at 30000 ms. The next row's seconds would overflow qint64 once
        // multiplied by 1000, and they still give the cap.
        QTest::newRow("longer: 30 s") << QByteArray("3600") << qint64(30000);
        QTest::newRow("huge: 30 s") << QByteArray("99999999999999999") << qint64(30000);
        // Only non-negative whole seconds are read; negative, fractional or text values give -1.
        QTest::newRow("negative") << QByteArray("-3") << qint64(-1);
        QTest::newRow("fraction") << QByteArray("1.5") << qint64(-1);
        QTest::newRow("text") << QByteArray("soon") << qint64(-1);
        // With now fixed at 08:49:37, a date of 08:49:47 lies 10 s ahead, which gives 10000 ms.
        QTest::newRow("date in 10 s")
            << QByteArray("Sun, 06 Nov 1994 08:49:47 GMT") << qint64(10000);
        // A date already past means no wait at all.
        QTest::newRow("date past") << QByteArray("Sun, 06 Nov 1994 08:40:00 GMT") << qint64(0);
        // A date a day ahead is capped at 30 s too.
        QTest::newRow("date far off")
            << QByteArray("Mon, 07 Nov 1994 08:49:37 GMT") << qint64(30000);
    }
    void retryAfter()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, ms);
        // A fixed now keeps the date rows independent of the clock.
        const QDateTime now(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
        QCOMPARE(RetryPolicy::retryAfter(value, now), ms);
    }

    // Three more tries a file, after 1 s, 3 s and 9 s, or after what the
    // service asks (up to 30 s), or almost at once after a try that had
    // received part of the body; then final.
    void tries_data()
    {
        QTest::addColumn<QList<qint64>>("asked"); // Retry-After of each failure (-1: none)
        QTest::addColumn<QList<bool>>("arrived"); // the failed try had body bytes
        QTest::addColumn<QList<qint64>>("waits");
        const QList<bool> none{false, false, false, false, false};
        // r is the short wait taken after a try that had received body bytes.
        const qint64 r = RetryPolicy::resumeWait;
        QTest::newRow("backoff") << QList<qint64>{-1, -1, -1, -1} << none
                                 << QList<qint64>{1000, 3000, 9000, -1};
        // The service's wait replaces the backoff step but still uses it up. The second failure
        // waits 3000 ms, not 1000, and a 0 from the service gives 0.
        QTest::newRow("the service's wait")
            << QList<qint64>{2000, -1, 0, -1} << none << QList<qint64>{2000, 3000, 0, -1};
        // A Retry-After of 60000 is cut to 30000.
        QTest::newRow("never more than 30 s")
            << QList<qint64>{60000, -1, -1, -1} << none << QList<qint64>{30000, 3000, 9000, -1};
        // A fifth failure gets -1 again, even when it carries a Retry-After.
        QTest::newRow("used up stays used up") << QList<qint64>{-1, -1, -1, -1, 1000} << none
                                               << QList<qint64>{1000, 3000, 9000, -1, -1};
        // A try with body bytes waits r but still counts. The second failure waits 3000 ms, and
        // the fourth is final although it had body bytes.
        QTest::newRow("a broken body: at once, and still counted")
            << QList<qint64>{-1, -1, -1, -1} << QList<bool>{true, false, true, true}
            << QList<qint64>{r, 3000, r, -1};
        // When both apply, the service's Retry-After wins over r.
        QTest::newRow("the service's wait before a broken body's")
            << QList<qint64>{2000, -1, -1, -1} << QList<bool>{true, true, false, false}
            << QList<qint64>{2000, r, 9000, -1};
    }
    void tries()
    {
        QFETCH(QList<qint64>, asked);
        QFETCH(QList<bool>, arrived);
        QFETCH(QList<qint64>, waits);
        RetryPolicy policy;
        QList<qint64> got;
        for (int i = 0; i < asked.size(); ++i)
            got << policy.nextTry(asked[i], arrived.value(i));
        QCOMPARE(got, waits);
        // However many failures are fed in, the count stops at maxRetries.
        QCOMPARE(policy.retries(), RetryPolicy::maxRetries);
    }

    void digestMismatchOnce()
    {
        RetryPolicy policy;
        // The first mismatch earns one retry, the second none.
        QVERIFY(policy.retryAfterDigestMismatch());
        QVERIFY(!policy.retryAfterDigestMismatch());
        // It does not use up the tries after broken connections.
        QCOMPARE(policy.nextTry(-1), qint64(1000));
    }
};

QTEST_GUILESS_MAIN(TestRetryPolicy)
#include "tst_retrypolicy.moc"
