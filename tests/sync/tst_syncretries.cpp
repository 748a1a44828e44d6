// A flaky network during a run: what is tried again, how a broken body is
// resumed, what is final, and a stop while the run waits between tries. Each
// row checks the box and the requests the stand-in saw.

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestFiles.h"
#include "tests/sync/SyncPlanningFixture.h"
#include "tests/sync/SyncRig.h"
#include "tests/sync/SyncTexts.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

class TestSyncRetries : public QObject, SyncPlanningFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startService();
        // The largest file of the demo data breaks; a small one goes along.
        for (int id : characterIds()) {
            for (const QJsonValue &v : audioOf(id)) {
                const QJsonObject r = v.toObject();
                if (r.value("fileSize").toInt() > m_victim.value("fileSize").toInt())
                    m_victim = r;
                if (m_small.isEmpty() || r.value("fileSize").toInt() < 100000)
                    m_small = r;
            }
        }
        QVERIFY(m_victim.value("fileSize").toInt() > 3 * (1 << 20));
        m_victimPath = "/audio/" + m_victim.value("characterDir").toString() + ".SMP";
    }
    void init() { clearService(); }

    void flakyDownloads_data();
    void flakyDownloads();
    void stopDuringAWait();

private:
    struct Run
    {
        QString outcome;
        QStringList victimRequests; // "STATUS RANGE" ("-": none)
        QList<double> times; // of the victim's requests, seconds
        QStringList ifRanges;
        QStringList smallRequests;
        QStringList files; // on the box
        QList<QVariantMap> details;
    };
    // One run of the victim and the small file; withMd5 false leaves the
    // victim's record without its whole-file digest.
    Run run(bool withMd5, double waitScale, const std::function<void(SyncRig &)> &during = {});
    QJsonObject record(const QJsonObject &from, bool withMd5) const
    {
        return audioRecord(from.value("characterDir").toString(), from.value("fileSize").toInt(),
                           from.value("audioUrl").toString(),
                           withMd5 ? from.value("audioMd5").toString() : QString(),
                           from.value("audioFastMd5").toString());
    }

    QJsonObject m_victim;
    QJsonObject m_small;
    QString m_victimPath;
};

TestSyncRetries::Run TestSyncRetries::run(bool withMd5, double waitScale,
                                          const std::function<void(SyncRig &)> &during)
{
    Run out;
    LocalHttpServer api;
    if (!api.listen())
        return out;
    QTemporaryDir box;
    SyncRig rig(api.origin() + "/api/v1");
    rig.queue.setRetryWaitScale(waitScale);
    rig.useFolderAsBox(box.path());
    rig.select({1});
    QObject::connect(
        &rig.queue, &Queue::detail, &rig.queue,
        [&out](const QString &, const QVariant &numbers) { out.details << numbers.toMap(); });
    rig.actions.verifySelected();
    if (!QTest::qWaitFor([&] { return api.count() == 1; }, 30000))
        return out;
    api.respond(0, audioList({record(m_victim, withMd5), record(m_small, true)}));
    // during() waits for the run's end itself.
    if (during)
        during(rig);
    else if (!rig.waitForEnd(120000))
        return out;
    out.outcome = rig.outcome();
    out.files = TestFiles::filesBelow(box.path());
    for (const QJsonValue &v : m_service.requests()) {
        const QJsonObject r = v.toObject();
        const QJsonObject headers = r.value("headers").toObject();
        const QString range = headers.value("range").toString();
        const QString line = QString::number(r.value("status").toInt()) + ' ' +
            (range.isEmpty() ? QStringLiteral("-") : range);
        if (r.value("path").toString() == m_victimPath) {
            out.victimRequests << line;
            out.times << r.value("time").toDouble();
            out.ifRanges << headers.value("if-range").toString();
        } else {
            out.smallRequests << line;
        }
    }
    // Every file exact; the victim's only when it was copied.
    for (const QJsonObject &r : {m_victim, m_small}) {
        const QString name = r.value("characterDir").toString() + ".SMP";
        if (out.files.contains(name) &&
            TestFiles::readAll(box.filePath(name)) !=
                TestFiles::readAll(m_service.audioFile(r.value("characterDir").toString())))
            out.files.replace(out.files.indexOf(name), name + " (wrong bytes)");
    }
    return out;
}

void TestSyncRetries::flakyDownloads_data()
{
    QTest::addColumn<QStringList>("faults"); // aimed at the victim
    QTest::addColumn<bool>("withMd5");
    QTest::addColumn<double>("waitScale");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QStringList>("requests");
    // Least seconds between the victim's requests (none: not checked).
    QTest::addColumn<QList<double>>("gaps");

    const qint64 size = m_victim.value("fileSize").toInt();
    auto rest = [](qint64 from) { return QStringLiteral("206 bytes=%1-").arg(from); };
    // drop-audio breaks each reply halfway through what it sends.
    const qint64 h1 = size / 2, h2 = h1 + (size - h1) / 2, h3 = h2 + (size - h2) / 2;

    QTest::newRow("no fault") << QStringList() << true << 1.0 << true << QStringList{"200 -"}
                              << QList<double>();
    QTest::newRow("dropped once after 1 MiB, with audioMd5")
        << QStringList{"drop-after:1M*1"} << true << 0.01 << true
        << QStringList{"200 -", rest(1 << 20)} << QList<double>();
    QTest::newRow("dropped once after 1 MiB, without audioMd5")
        << QStringList{"drop-after:1M*1"} << false << 0.01 << true << QStringList{"200 -", "200 -"}
        << QList<double>();
    QTest::newRow("503 once, then 200") << QStringList{"audio-503*1"} << true << 0.01 << true
                                        << QStringList{"503 -", "200 -"} << QList<double>();
    // The service's wait is honoured as it is: no scale shortens it here.
    QTest::newRow("Retry-After: 2") << QStringList{"audio-503:2*1"} << true << 1.0 << true
                                    << QStringList{"503 -", "200 -"} << QList<double>{1.5};
    QTest::newRow("404: final") << QStringList{"audio-404"} << true << 0.01 << false
                                << QStringList{"404 -"} << QList<double>();
    // A try that brought part of the body is resumed almost at once; one
    // that brought nothing waits 1 s, 3 s, 9 s (scaled here).
    QTest::newRow("always drops: 3 retries, resumed each time")
        << QStringList{"drop-audio"} << true << 0.1 << false
        << QStringList{"200 -", rest(h1), rest(h2), rest(h3)} << QList<double>{0.02, 0.02, 0.02};
    QTest::newRow("always drops before the body: waits grow")
        << QStringList{"drop-after:0"} << true << 0.1 << false
        << QStringList{"200 -", "200 -", "200 -", "200 -"} << QList<double>{0.08, 0.25, 0.8};
    QTest::newRow("server ignores Range: written from zero")
        << QStringList{"drop-after:1M*1", "ignore-range"} << true << 0.01 << true
        << QStringList{"200 -", "200 bytes=1048576-"} << QList<double>();
    QTest::newRow("206 with a wrong Content-Range: a failed try")
        << QStringList{"drop-after:1M*1", "bad-content-range*1"} << true << 0.01 << true
        << QStringList{"200 -", rest(1 << 20), "200 -"} << QList<double>();
    QTest::newRow("dropped one byte before the end")
        << QStringList{QStringLiteral("drop-after:%1*1").arg(size - 1)} << true << 0.01 << true
        << QStringList{"200 -", rest(size - 1)} << QList<double>();
    QTest::newRow("digest differs once: fetched again whole")
        << QStringList{"corrupt-audio*1"} << true << 0.01 << true << QStringList{"200 -", "200 -"}
        << QList<double>();
    QTest::newRow("digest differs twice: final")
        << QStringList{"corrupt-audio"} << true << 0.01 << false << QStringList{"200 -", "200 -"}
        << QList<double>();
    QTest::newRow("a resumed body whose digest differs: once more, whole")
        << QStringList{"drop-after:1M*1", "corrupt-audio@" + m_victimPath + "*2"} << true << 0.01
        << true << QStringList{"200 -", rest(1 << 20), "200 -"} << QList<double>();
}

void TestSyncRetries::flakyDownloads()
{
    QFETCH(QStringList, faults);
    QFETCH(bool, withMd5);
    QFETCH(double, waitScale);
    QFETCH(bool, copied);
    QFETCH(QStringList, requests);
    QFETCH(QList<double>, gaps);

    QStringList aimed;
    for (const QString &f : faults)
        aimed << (f.contains('@') ? f
                                  : f.section('*', 0, 0) + '@' + m_victimPath +
                          (f.contains('*') ? '*' + f.section('*', 1) : QString()));
    QVERIFY(m_service.setFaults(aimed));
    const Run r = run(withMd5, waitScale);

    QCOMPARE(r.victimRequests, requests);
    QCOMPARE(r.smallRequests, QStringList{"200 -"});
    QCOMPARE(r.outcome, copied ? SyncTexts::allDownloaded : SyncTexts::notCopied(1));
    // Exact files and no temporary file left behind.
    QStringList files{m_small.value("characterDir").toString() + ".SMP"};
    if (copied)
        files << m_victim.value("characterDir").toString() + ".SMP";
    files.sort();
    QCOMPARE(r.files, files);
    // A resumed request names the body it continues.
    for (int i = 0; i < requests.size(); ++i)
        if (requests[i].contains("bytes="))
            QVERIFY2(r.ifRanges[i].startsWith('"'), qPrintable(r.ifRanges[i]));
        else
            QCOMPARE(r.ifRanges[i], QString());
    for (int i = 0; i < gaps.size(); ++i)
        QVERIFY2(r.times[i + 1] - r.times[i] >= gaps[i],
                 qPrintable(QString("gap %1: %2 s").arg(i).arg(r.times[i + 1] - r.times[i])));
    if (QByteArray(QTest::currentDataTag()) == "Retry-After: 2") {
        // The detail line said why and how long, counting down.
        QList<int> shown;
        for (const QVariantMap &d : r.details)
            if (d.contains("retryIn")) {
                QCOMPARE(d.value("retryReason").toString(), QStringLiteral("service"));
                shown << d.value("retryIn").toInt();
            }
        QVERIFY2(shown.contains(2) && shown.contains(1), qPrintable(QString::number(shown.size())));
        QCOMPARE(r.details.last().contains("retryIn"), false);
    }
}

void TestSyncRetries::stopDuringAWait()
{
    // The service asks for 30 s; the close button ends the run at once.
    QVERIFY(m_service.setFaults({"audio-503:30@" + m_victimPath + "*1"}));
    QElapsedTimer sinceStop;
    const Run r = run(true, 1.0, [&](SyncRig &rig) {
        QVERIFY(QTest::qWaitFor([&] { return m_service.audioRequests().contains(m_victimPath); },
                                30000));
        // Waiting: the request has had its answer and no other comes.
        QTest::qWait(300);
        sinceStop.start();
        rig.actions.interruptSync();
        QVERIFY(rig.waitForEnd(10000));
    });
    QVERIFY2(sinceStop.elapsed() < 10000, "the run waited out the service's wish");
    QCOMPARE(r.outcome, QStringLiteral("error:Error|Synchronization interrupted"));
    QCOMPARE(r.victimRequests, QStringList{"503 -"});
    QCOMPARE(r.smallRequests, QStringList());
    QCOMPARE(r.files, QStringList());
}

QTEST_GUILESS_MAIN(TestSyncRetries)
#include "tst_syncretries.moc"
