// What a run refuses or keeps: locations that leave the box (a folder or a
// mounted box), the decision on each hostile record, failed downloads, a
// drive path, and replies too large to plan.

#include "box/AudioRecord.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestBox.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TimingTest.h"
#include "tests/sync/SyncPlanningFixture.h"
#include "tests/sync/SyncRig.h"
#include "tests/sync/SyncTexts.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <limits>

class TestSyncRefusals : public QObject, SyncPlanningFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startService(); }
    void init() { clearService(); }

    void locationsLeavingTheBoxAreRefused_data()
    {
        QTest::addColumn<bool>("mounted");
        QTest::newRow("a folder as the box") << false;
        QTest::newRow("a mounted FAT box") << true;
    }

    void locationsLeavingTheBoxAreRefused()
    {
        // The five escaping records of the stand-in ("../x", "/abs", "C:/x",
        // "a\..\b", "") among a character's good ones: counted, and
        // nothing of theirs exists anywhere.
        QFETCH(bool, mounted);
        QVERIFY(m_service.setFaults({"escaping-dirs"}));
        QTemporaryDir top;
        TestBox fat;
        QString box = top.filePath("box");
        if (mounted) {
            QVERIFY2(fat.create(), qPrintable(fat.errorString()));
            box = fat.rootPath();
        } else {
            QVERIFY(QDir().mkpath(box));
        }
        const QString parent = QFileInfo(box).path();
        const QStringList parentBefore = TestFiles::filesBelow(parent);
        const QStringList cwdBefore =
            QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        const int id = characterIds()[1];
        SyncRig rig(m_service.baseUrl());
        if (mounted)
            rig.useSystemVolumes();
        else
            rig.useFolderAsBox(box);
        rig.select({id});
        QVERIFY(rig.synchronise());

        QCOMPARE(rig.outcome(), SyncTexts::notCopied(5));
        QCOMPARE(rig.verifyQueue.items().size(), audioOf(id).size());
        for (const AudioFileItem &item : rig.verifyQueue.items())
            QVERIFY2(item.filePath.startsWith(box + "/STORIES/"), qPrintable(item.filePath));
        const QMap<QString, QByteArray> expected = expectedFiles({id});
        QCOMPARE(TestFiles::filesBelow(box), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(TestFiles::readAll(box + '/' + it.key()) == it.value(), qPrintable(it.key()));
        // Beside the box, in the working folder and at the top: nothing new.
        QStringList parentAfter = TestFiles::filesBelow(parent);
        parentAfter.erase(std::remove_if(parentAfter.begin(), parentAfter.end(),
                                         [&](const QString &f) {
                                             return (parent + '/' + f).startsWith(box + '/');
                                         }),
                          parentAfter.end());
        QCOMPARE(parentAfter, parentBefore);
        QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), cwdBefore);
        QVERIFY(!QFileInfo::exists("/abs.SMP"));
        QVERIFY(!QFileInfo::exists("/x.SMP"));
    }

    void failedDownloadsKeepTheOldFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("connection dropped") << "drop-audio";
        QTest::newRow("not found") << "audio-404";
        QTest::newRow("wrong bytes") << "corrupt-audio";
    }

    void failedDownloadsKeepTheOldFile()
    {
        QFETCH(QString, fault);
        const int id = characterIds()[1];
        const QJsonArray records = audioOf(id);
        const QString victim = records.at(0).toObject().value("characterDir").toString();
        QVERIFY(m_service.setFaults({fault + "@/audio/" + victim + ".SMP"}));

        QTemporaryDir box;
        const QByteArray oldBytes = QByteArray(5000, 'o');
        QVERIFY(TestFiles::put(box.filePath(victim + ".SMP"), oldBytes));
        SyncRig rig(m_service.baseUrl());
        rig.queue.setRetryWaitScale(0.01);
        rig.useFolderAsBox(box.path());
        rig.select({id});
        QVERIFY(rig.synchronise());

        QCOMPARE(rig.outcome(), SyncTexts::notCopied(1));
        QCOMPARE(TestFiles::readAll(box.filePath(victim + ".SMP")), oldBytes);
        const QMap<QString, QByteArray> expected = expectedFiles({id});
        QCOMPARE(TestFiles::filesBelow(box.path()), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            if (it.key() != victim + ".SMP")
                QCOMPARE(TestFiles::readAll(box.filePath(it.key())), it.value());

        // Once the fault is gone the next run fetches just that file.
        QVERIFY(m_service.setFaults({}));
        QVERIFY(m_service.clearRequestLog());
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
        QCOMPARE(audioRequests(), QStringList{"/audio/" + victim + ".SMP"});
        QCOMPARE(TestFiles::readAll(box.filePath(victim + ".SMP")),
                 expected.value(victim + ".SMP"));
    }

    // What AudioRecord decides for one record on its own: taken, or refused
    // and why. Every field is the service's and hostile.
    void recordDecisions_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<int>("verdict");
        const QString md5 = QString::fromLatin1(goodMd5);
        const QString url = "https://127.0.0.1:1/a.SMP";
        const auto row = [](const char *name, const QJsonObject &record, AudioRecord::Verdict v) {
            QTest::newRow(name) << record << int(v);
        };
        row("a good small file", audioRecord("A/B", 100, url, md5), AudioRecord::Accepted);
        row("a good long file", audioRecord("A/B", 500000, url, "", md5), AudioRecord::Accepted);
        row("digest in upper case", audioRecord("A/B", 100, url, md5.toUpper()),
            AudioRecord::Accepted);

        // Locations that leave the box or are no plain path on it.
        for (const char *dir : {"../x", "/abs", "C:/x", "a\\..\\b", ""})
            row(qPrintable(QStringLiteral("location \"%1\"").arg(dir)),
                audioRecord(dir, 100, url, md5), AudioRecord::BadLocation);
        // FAT holds 255 units a name: the file would fail at every write.
        row("a 256-character segment", audioRecord(QString(256, 'x'), 100, url, md5),
            AudioRecord::BadLocation);
        row("location not a string",
            QJsonObject{
                {"characterDir", 7}, {"fileSize", 100}, {"audioUrl", url}, {"audioMd5", md5}},
            AudioRecord::BadLocation);

        // Addresses that are not an https URL with a host.
        row("local file, no digest", audioRecord("A/B", 100, "file:///etc/passwd", ""),
            AudioRecord::BadAddress);
        row("local file, with digest", audioRecord("A/B", 100, "file:///etc/passwd", md5),
            AudioRecord::BadAddress);
        row("bare path", audioRecord("A/B", 100, "/etc/passwd", md5), AudioRecord::BadAddress);
        row("program resource", audioRecord("A/B", 100, "qrc:/main.qml", md5),
            AudioRecord::BadAddress);
        row("data address", audioRecord("A/B", 100, "data:,hello", md5), AudioRecord::BadAddress);
        row("ftp", audioRecord("A/B", 100, "ftp://127.0.0.1/a.SMP", md5), AudioRecord::BadAddress);
        row("plain http", audioRecord("A/B", 100, "http://127.0.0.1:1/a.SMP", md5),
            AudioRecord::BadAddress);
        row("https without host", audioRecord("A/B", 100, "https:///a.SMP", md5),
            AudioRecord::BadAddress);
        row("empty address", audioRecord("A/B", 100, "", md5), AudioRecord::BadAddress);

        // The digest that verification compares for the size.
        row("no digest", audioRecord("A/B", 100, url, ""), AudioRecord::BadDigest);
        row("short digest", audioRecord("A/B", 100, url, md5.left(31)), AudioRecord::BadDigest);
        row("digest not hex", audioRecord("A/B", 100, url, md5.left(31) + "g"),
            AudioRecord::BadDigest);
        row("long file without its fast digest", audioRecord("A/B", 500000, url, md5, ""),
            AudioRecord::BadDigest);
    }

    void recordDecisions()
    {
        QFETCH(QJsonObject, record);
        QFETCH(int, verdict);
        AudioRecord::File file;
        QCOMPARE(int(AudioRecord::plan(record, QStringLiteral("/media/box"), &file)), verdict);
        if (verdict == AudioRecord::Accepted) {
            QCOMPARE(file.filePath,
                     "/media/box/" + record.value("characterDir").toString() + ".SMP");
            QCOMPARE(file.audioMd5, record.value("audioMd5").toString().toLower());
        }
    }

    void aRefusedRecordIsNeitherFetchedNorWritten()
    {
        // End to end, for one refused record on its own in the list: an absent
        // file must not pass for present either.
        LocalHttpServer service;
        QVERIFY(service.listen());
        QTemporaryDir box;
        SyncRig rig(service.origin() + "/api/v1");
        rig.useFolderAsBox(box.path());
        rig.select({1});
        rig.actions.verifySelected();
        QTRY_COMPARE(service.count(), 1);
        service.respond(0,
                        audioList({audioRecord("A/B", 100, "file:///etc/passwd",
                                               QString::fromLatin1(goodMd5))}));
        QVERIFY(rig.waitForEnd(30000));

        // Refused, counted, and nothing asked for, read or written.
        QCOMPARE(rig.outcome(), SyncTexts::notCopied(1));
        QCOMPARE(rig.verifyQueue.items().size(), 0);
        QCOMPARE(service.count(), 1);
        QCOMPARE(TestFiles::filesBelow(box.path()), QStringList());
    }

    void drivePathKeepsItsDoubledSeparator()
    {
        const int id = characterIds()[2];
        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(QStringLiteral("E:/"));
        rig.select({id});
        QVERIFY(rig.synchronise());

        const QJsonArray records = audioOf(id);
        QCOMPARE(rig.verifyQueue.items().size(), records.size());
        for (int i = 0; i < records.size(); ++i)
            QCOMPARE(rig.verifyQueue.items().at(i).filePath,
                     "E://" + records.at(i).toObject().value("characterDir").toString() + ".SMP");
        // No such drive here: nothing is written anywhere, and the user is
        // asked to connect the box.
        QCOMPARE(rig.milestones().mid(rig.milestones().size() - 2),
                 QStringList({"connectDeviceFeedback", "syncStop"}));
        QVERIFY(!QFileInfo::exists("E:"));
    }

    // A catalogue of 10,000 characters and an audio list of 20,000 files: each
    // gets a clear outcome, and the event loop never stalls for a second. Under
    // AddressSanitizer, which unwinds the whole stack at every allocation (of
    // the JSON parser, of every queued window call), the gaps say nothing about
    // the program and are only printed, and a fifth of the records takes the
    // same paths.
    void largeRepliesKeepTheWindowResponsive()
    {
        FABLEMOOR_TIMING_TEST();
#if defined(__SANITIZE_ADDRESS__)
        const qint64 bound = std::numeric_limits<qint64>::max();
        const int characterCount = 2000, fileCount = 4000;
#else
        const qint64 bound = 1000;
        const int characterCount = 10000, fileCount = 20000;
#endif
        LocalHttpServer service;
        QVERIFY(service.listen());
        QTemporaryDir box;
        SyncRig rig(service.origin() + "/api/v1");
        rig.useFolderAsBox(box.path());

        // The longest time between two turns of the event loop.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, worst = 0;
        int ticks = 0;
        QTimer tick;
        tick.setInterval(5);
        connect(&tick, &QTimer::timeout, &tick, [&] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
            ++ticks;
        });

        QJsonArray characters;
        for (int i = 1; i <= characterCount; ++i)
            characters.append(QJsonObject{
                {"id", i},
                {"characterId", i},
                {"title", QString("Character %1").arg(i)},
                {"description", "A character of the large catalogue"},
                {"characterImage", QString("https://127.0.0.1:1/images/%1.png").arg(i)}});
        const QByteArray catalogue = audioList(characters);
        rig.actions.loadCharacters();
        QTRY_COMPARE(service.count(), 1);
        last = clock.elapsed();
        tick.start();
        service.respond(0, catalogue);
        QTRY_COMPARE_WITH_TIMEOUT(rig.model.rowCount(), characterCount, 30000);
        // The gap that ends with the rows counts too: one more turn.
        const int ticksWithRows = ticks;
        QTRY_VERIFY(ticks > ticksWithRows);
        QVERIFY2(worst < bound, qPrintable(QString("catalogue: %1 ms").arg(worst)));
        const qint64 catalogueWorst = worst;

        // Files that together cannot fit: all checked, none fetched.
        QJsonArray files;
        for (int i = 0; i < fileCount; ++i)
            files.append(audioRecord(QString("STORIES/C%1/%2").arg(i / 100).arg(i % 100),
                                     2000000000, QString("https://127.0.0.1:1/audio/%1.SMP").arg(i),
                                     QString::fromLatin1(goodMd5), QString::fromLatin1(goodMd5)));
        const QByteArray list = audioList(files);
        rig.model.filterAllElements();
        rig.actions.verifySelected();
        QTRY_COMPARE(service.count(), 2);
        worst = 0;
        last = clock.elapsed();
        service.respond(1, list);
        QVERIFY(rig.waitForEnd(120000));
        tick.stop();
        qInfo("worst event-loop gap: catalogue %lld ms, audio list %lld ms", catalogueWorst, worst);
        QVERIFY2(worst < bound, qPrintable(QString("audio list: %1 ms").arg(worst)));
        QCOMPARE(rig.outcome(),
                 QStringLiteral("error:Not enough space on the box|The selected stories do not fit "
                                "in the free space of the box. Remove some files from the box or "
                                "select fewer characters, then try again."));
        QCOMPARE(rig.verifyQueue.items().size(), fileCount);
        QCOMPARE(TestFiles::filesBelow(box.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSyncRefusals)
#include "tst_syncrefusals.moc"
