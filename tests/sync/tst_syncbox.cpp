// Synchronisation onto a real labelled volume: the box is found among the
// mounted volumes, and the files land on (or stay off) its file system: a
// box too small, full, read-only, or holding names that differ only in case.

#include "app/TlsSetup.h"
#include "box/BoxPath.h"
#include "sync/WriteFileThread.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestBox.h"
#include "tests/support/TestFiles.h"
#include "tests/sync/SyncRig.h"
#include "tests/sync/SyncTexts.h"

#include <QFile>
#include <QJsonArray>
#include <QStorageInfo>
#include <QtTest>
#include <atomic>

// Runs whole synchronisations against the StandIn service, whose certificate authority is trusted
// at start. The box is a TestBox volume, found among the system's mounted volumes; one test
// instead drives a WriteFileThread directly. The helpers read the service's records for each
// character, namely characterDir and fileSize, and the files a selection should leave on the box.
// Each test prepares the box with leftovers, older or broken copies, a read-only state or a small
// size. It then runs a SyncRig through synchronise and checks the outcome text and the files below
// the box root. The service's request log shows whether audio was fetched, and init clears it and
// the faults before every test.
class TestSyncBox : public QObject
{
    Q_OBJECT

    StandIn m_service;
    QJsonObject m_manifest;

    QList<int> characterIds() const { return m_service.characterIds(); }
    QJsonArray audioOf(int characterId) const { return m_service.audioOf(characterId); }
    QMap<QString, QByteArray> expectedFiles(const QList<int> &ids) const
    {
        return m_service.expectedFiles(ids);
    }
    qint64 totalSize(const QList<int> &ids) const
    {
        // Adds up the fileSize of every record of the given characters, which is the byte count a
        // fresh run would write.
        qint64 sum = 0;
        for (int id : ids)
            for (const QJsonValue &r : audioOf(id))
                sum += r.toObject().value("fileSize").toInt();
        return sum;
    }
    int audioRequestCount() const { return m_service.audioRequests().size(); }

private slots:
    void initTestCase()
    {
        // The certificate authority is added before the service starts, so TLS connections to it
        // succeed.
        TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
        m_manifest = m_service.manifest();
        // The tests index characters 0, 2 and 3, so at least four are needed.
        QVERIFY(characterIds().size() >= 4);
    }

    void init()
    {
        // The faults and the request log are reset for each test, so audioRequestCount sees only
        // this test's fetches.
        QVERIFY(m_service.setFaults({}));
        QVERIFY(m_service.clearRequestLog());
    }

    void fullRunThenNothingToDo()
    {
        TestBox box;
        QVERIFY2(box.create(), qPrintable(box.errorString()));
        const QList<int> ids = {characterIds()[0], characterIds()[3]};
        // The joker character's files are expected too, because the joker code is entered before
        // the run.
        const int custom = m_manifest.value("jokerCharacterId").toInt();
        const QMap<QString, QByteArray> expected = expectedFiles(ids + QList<int>{custom});
        // Leftovers of an interrupted earlier run in a folder that is written.
        const QString folder = QFileInfo(box.rootPath() + '/' + expected.firstKey()).path();
        // Part files with the temporary suffix; expectExactly later proves that the run removed
        // them.
        QVERIFY(TestFiles::put(folder + "/S001.SMP.fablemoor-part", "half a file"));
        QVERIFY(TestFiles::put(folder + "/S099.SMP.fablemoor-part", "another half"));

        SyncRig rig(m_service.baseUrl());
        rig.useSystemVolumes();
        rig.select(ids);
        rig.actions.updateJokerCode(m_manifest.value("jokerCode").toString());
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
        // The box found among the mounted volumes is stored as device_path.
        QCOMPARE(rig.settings.getUserSetting("device_path").toString(), box.rootPath());
        TestFiles::expectExactly(box.rootPath(), expected);

        // Again: everything is there, nothing is fetched or written.
        QVERIFY(m_service.clearRequestLog());
        // The modification time is taken before the second run, to show that the second run writes
        // nothing.
        const QDateTime written =
            QFileInfo(box.rootPath() + '/' + expected.lastKey()).lastModified();
        rig.clearWindow();
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.outcome(), SyncTexts::nothingToDo);
        QCOMPARE(audioRequestCount(), 0);
        QCOMPARE(QFileInfo(box.rootPath() + '/' + expected.lastKey()).lastModified(), written);
        TestFiles::expectExactly(box.rootPath(), expected);
    }

    // A name as long as FAT holds is written, through a temporary file that
    // fits too; a leftover of such a name is still recognised and removed.
    void longNamesOnFat_data()
    {
        QTest::addColumn<QString>("name");
        // 245 characters plus ".SMP" make 249; the next row's 251 plus ".SMP" reach 255, the FAT
        // long-name limit.
        QTest::newRow("a 245-character segment") << QString(245, 'x') + ".SMP";
        QTest::newRow("255 units") << QString(251, 'y') + ".SMP";
    }

    void longNamesOnFat()
    {
        QFETCH(QString, name);
        TestBox box;
        QVERIFY2(box.create(), qPrintable(box.errorString()));
        QCOMPARE(box.fileSystem(), TestBox::Fat);
        const QString folder = box.rootPath() + "/STORIES";
        // The leftover differs from the target in its first character, so it has a separate name
        // that must still be recognised and removed.
        const QString leftover =
            BoxPath::temporaryPath(folder + "/L" + name.mid(1), WriteFileThread::tempSuffix);
        QVERIFY(TestFiles::put(leftover, "half a file"));

        WriteFileThread writer;
        writer.setBoxRoot(box.rootPath());
        const QByteArray body(70000, 'b');
        writer.setData(folder + '/' + name, body);
        writer.setExpectedMd5(TestFiles::md5(body));
        QSignalSpy done(&writer, &WriteFileThread::writeFileComplete);
        writer.start();
        QVERIFY(done.wait(30000));
        writer.wait();
        QVERIFY(writer.lastWriteSucceeded());
        // Only the target remains: the leftover is gone and no temporary file stays.
        QCOMPARE(TestFiles::filesBelow(box.rootPath()), QStringList{"STORIES/" + name});
        QCOMPARE(TestFiles::readAll(folder + '/' + name), body);
    }

    void boxTooSmall()
    {
        TestBox box;
        // An 8 MiB box, the size unit being the same MiB used in spaceOfReplacedFilesCounts.
        QVERIFY2(box.create("ORVA-BOX", 8), qPrintable(box.errorString()));
        const QList<int> ids = characterIds();
        // Precondition: the files of all characters exceed the box's free space.
        QVERIFY(totalSize(ids) > QStorageInfo(box.rootPath()).bytesAvailable());

        SyncRig rig(m_service.baseUrl());
        rig.useSystemVolumes();
        rig.select(ids);
        QVERIFY(rig.synchronise());

        QVERIFY2(rig.outcome().startsWith("error:Not enough space on the box|"),
                 qPrintable(rig.outcome()));
        // No audio is requested at all, so the space check comes before any download.
        QCOMPARE(audioRequestCount(), 0);
        QVERIFY(TestFiles::filesBelow(box.rootPath()).isEmpty());
    }

    void spaceOfReplacedFilesCounts()
    {
        // The box is too small for the files twice over, and already holds
        // broken copies of all of them: replacing them one by one fits.
        QList<int> ids;
        for (int id : characterIds()) {
            // Characters are added while the sum stays at most 6 MiB. The character that crosses
            // that line is still added, so the total may exceed 6 MiB.
            if (totalSize(ids) > 6 * 1024 * 1024)
                break;
            ids << id;
        }
        const qint64 total = totalSize(ids);
        TestBox box;
        // The box holds 1.5 times the total plus 4 MiB. A 6 MiB total gives 13 MiB, which is less
        // than two copies of the files.
        QVERIFY2(box.create("ORVA-BOX", int(total * 3 / 2 / (1024 * 1024)) + 4),
                 qPrintable(box.errorString()));
        const QMap<QString, QByteArray> expected = expectedFiles(ids);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            QByteArray broken = it.value();
            // Inside the window that verification checks on long files.
            const int at = broken.size() >= 0x60000 ? 300000 : broken.size() / 2;
            broken[at] = char(broken[at] ^ 0x55);
            QVERIFY(TestFiles::put(box.rootPath() + '/' + it.key(), broken));
        }
        // The free space is below the total, so the run fits only if the space of the replaced
        // files is counted.
        QVERIFY(QStorageInfo(box.rootPath()).bytesAvailable() < total);

        SyncRig rig(m_service.baseUrl());
        rig.useSystemVolumes();
        rig.select(ids);
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
        TestFiles::expectExactly(box.rootPath(), expected);
    }

    void readOnlyBoxKeepsItsFiles()
    {
        TestBox box;
        QVERIFY2(box.create(), qPrintable(box.errorString()));
        const int id = characterIds()[2];
        const QJsonArray records = audioOf(id);
        // A record's characterDir plus ".SMP" is its path below the box root.
        const QString old = records.at(0).toObject().value("characterDir").toString() + ".SMP";
        QVERIFY(TestFiles::put(box.rootPath() + '/' + old, "an older version"));
        QVERIFY(box.setReadOnly(true));

        SyncRig rig(m_service.baseUrl());
        rig.useSystemVolumes();
        rig.select({id});
        QVERIFY(rig.synchronise());
        // Write access is restored before the comparisons, which return early on failure.
        QVERIFY(box.setReadOnly(false));

        // Every record of the character is reported as not copied.
        QCOMPARE(rig.outcome(), SyncTexts::notCopied(records.size()));
        QCOMPARE(TestFiles::filesBelow(box.rootPath()), QStringList{old});
        QCOMPARE(TestFiles::readAll(box.rootPath() + '/' + old), QByteArray("an older version"));
    }

    void boxFullWhileWriting()
    {
        TestBox box;
        QVERIFY2(box.create("ORVA-BOX", 16), qPrintable(box.errorString()));
        const int id = characterIds()[0];
        const QJsonArray records = audioOf(id);
        // The largest file of the character, present in an older version.
        QJsonObject victim;
        // Picks the record with the largest fileSize; the empty starting object reads as 0.
        for (const QJsonValue &r : records)
            if (r.toObject().value("fileSize").toInt() > victim.value("fileSize").toInt())
                victim = r.toObject();
        QVERIFY(victim.value("fileSize").toInt() > 1000000);
        const QString name = victim.value("characterDir").toString() + ".SMP";
        const QByteArray older(200000, 'o');
        QVERIFY(TestFiles::put(box.rootPath() + '/' + name, older));
        // Every other record is already on the box with the served bytes, so only the victim has
        // to be fetched.
        for (const QJsonValue &r : records) // the others are already there
            if (r.toObject() != victim) {
                const QString dir = r.toObject().value("characterDir").toString();
                QVERIFY(TestFiles::put(box.rootPath() + '/' + dir + ".SMP",
                                       TestFiles::readAll(m_service.audioFile(dir))));
            }

        SyncRig rig(m_service.baseUrl());
        rig.useSystemVolumes();
        rig.select({id});
        // As the file starts to be written, something else fills the box.
        std::atomic_bool filled{false};
        rig.writer.setStageHook([&](const QString &stage, const QString &) {
            // The filler runs only once, on the first open stage.
            if (filled || stage != "open")
                return;
            filled = true;
            QFile filler(box.rootPath() + "/filler");
            if (!filler.open(QIODevice::WriteOnly))
                return;
            // Writes 1 MiB chunks, then 4096-byte chunks, then single bytes, each size until a
            // write or flush fails, so the box is filled to its last byte.
            for (int chunk : {1 << 20, 4096, 1})
                while (filler.write(QByteArray(chunk, 'f')) == chunk && filler.flush()) { }
            filler.close();
        });
        QVERIFY(rig.synchronise());
        QVERIFY(filled);

        QCOMPARE(rig.outcome(), SyncTexts::notCopied(1));
        // The older copy survives the failed write, and the loop below finds no temporary part
        // file.
        QCOMPARE(TestFiles::readAll(box.rootPath() + '/' + name), older);
        for (const QString &f : TestFiles::filesBelow(box.rootPath()))
            QVERIFY2(!f.endsWith(".fablemoor-part"), qPrintable(f));
    }

    void namesDifferingOnlyInCase_data()
    {
        QTest::addColumn<QString>("onTheBox"); // "", "same" or "other" bytes, name in other case
        QTest::addColumn<bool>("twin"); // the list names the first file twice
        QTest::addColumn<int>("refused");
        QTest::newRow("the list names one file in two cases") << "" << true << 1;
        QTest::newRow("the box has the file in other case") << "same" << false << 0;
        QTest::newRow("the box has an old file in other case") << "other" << false << 0;
    }

    void namesDifferingOnlyInCase()
    {
        // FAT names files without regard to case: a second run finds nothing
        // to do and never rewrites the file.
        QFETCH(QString, onTheBox);
        QFETCH(bool, twin);
        QFETCH(int, refused);
        TestBox box;
        QVERIFY2(box.create(), qPrintable(box.errorString()));
        const int id = characterIds()[2];
        const QJsonArray records = audioOf(id);
        const QString first = records.at(0).toObject().value("characterDir").toString() + ".SMP";
        const QMap<QString, QByteArray> expected = expectedFiles({id});
        // The first file is put on the box under its lower-case name, holding either the served
        // bytes or other bytes.
        if (!onTheBox.isEmpty())
            QVERIFY(TestFiles::put(box.rootPath() + '/' + first.toLower(),
                                   onTheBox == "same" ? expected.value(first) : "old"));
        // The case-twins fault makes the list name the first file twice, in two cases.
        QVERIFY(m_service.setFaults(twin ? QStringList{"case-twins"} : QStringList()));

        SyncRig rig(m_service.baseUrl());
        rig.useSystemVolumes();
        rig.select({id});
        QVERIFY(rig.synchronise());
        // In the twin row one of the two entries is refused; in the other rows the copy in the
        // other case is accepted or replaced.
        QCOMPARE(rig.outcome(), refused ? SyncTexts::notCopied(refused) : SyncTexts::allDownloaded);
        QCOMPARE(TestFiles::readAll(box.rootPath() + '/' + first), expected.value(first));
        const QDateTime written = QFileInfo(box.rootPath() + '/' + first).lastModified();

        QVERIFY(m_service.clearRequestLog());
        rig.clearWindow();
        QVERIFY(rig.synchronise());
        // In every row the second run fetches no audio.
        QCOMPARE(audioRequestCount(), 0);
        QCOMPARE(rig.outcome(), refused ? SyncTexts::notCopied(refused) : SyncTexts::nothingToDo);
        QCOMPARE(QFileInfo(box.rootPath() + '/' + first).lastModified(), written);
        // One file per record: no second file differing only in case was created.
        QCOMPARE(TestFiles::filesBelow(box.rootPath()).size(), records.size());
        QVERIFY(m_service.setFaults({}));
    }
};

QTEST_GUILESS_MAIN(TestSyncBox)
#include "tst_syncbox.moc"
