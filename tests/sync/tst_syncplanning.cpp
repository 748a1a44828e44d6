/*
 * Drives whole sync runs through SyncRig and checks what they leave behind: the requests the
 * service logged, the milestone messages sent to the window, the items in the verify queue and the
 * files under a temporary folder used as the box. Most tests talk to one StandIn service, started
 * once, whose faults and request log init() resets so no case sees another's. Cases that need full
 * control of the replies use a LocalHttpServer that answers only when told, or a bare QTcpServer
 * that never answers. Many tests run a second sync afterwards to show that the way a run ended
 * still lets the next press start a fresh run.
 */
#include "app/TlsSetup.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestFiles.h"
#include "tests/sync/SyncRig.h"
#include "tests/sync/SyncTexts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>

namespace {

// A form value as a form decoder reads it.
QString formDecoded(QByteArray value)
{
    // '+' must become a blank before percent decoding: a typed plus was sent as %2B, so after
    // decoding it has to stay a plus. Example: "A%26B+C" gives "A%26B C", then "A&B C".
    value.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

} // namespace

// Every test of this class shares m_service; initTestCase starts it once and the tests read its
// characters, audio lists and expected file contents through the helpers below.
class TestSyncPlanning : public QObject
{
    Q_OBJECT

    StandIn m_service;
    // Read from the service once it has started, in initTestCase.
    QJsonObject m_manifest;

    QList<int> characterIds() const { return m_service.characterIds(); }
    QJsonArray audioOf(int characterId) const { return m_service.audioOf(characterId); }
    // Keeps only the POST entries of the service's request log, in logged order; a run asks for
    // its audio list by POST, so the size counts how many lists were requested.
    QJsonArray posts() const
    {
        QJsonArray out;
        for (const QJsonValue &r : m_service.requests())
            if (r.toObject().value("method").toString() == "POST")
                out.append(r);
        return out;
    }
    QStringList audioRequests() const { return m_service.audioRequests(); }
    QMap<QString, QByteArray> expectedFiles(const QList<int> &ids) const
    {
        return m_service.expectedFiles(ids);
    }

private slots:
    // The service's CA is added before it starts so TLS connections to it are accepted; at least
    // three characters are needed because later tests index characterIds()[2].
    void initTestCase()
    {
        TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
        m_manifest = m_service.manifest();
        QVERIFY(characterIds().size() >= 3);
    }

    // Faults and logged requests left by the previous test would otherwise change this test's
    // replies and counts.
    void init()
    {
        QVERIFY(m_service.setFaults({}));
        QVERIFY(m_service.clearRequestLog());
    }

    // Each expected body starts with '&', even before the first field, and is empty when there are
    // neither ids nor a code. The code is form-encoded: '&' becomes %26, a blank '+', '=' %3D, '+'
    // %2B, '%' %25, and a non-ASCII letter its UTF-8 bytes.
    void audioListBody_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("three characters, no code")
            << QList<int>{4, 9, 12} << "" << QByteArray("&ids[]=4&ids[]=9&ids[]=12");
        QTest::newRow("no selection, a code") << QList<int>{} << "ABC" << QByteArray("&joker=ABC");
        QTest::newRow("code with ampersand and blanks")
            << QList<int>{} << "A&B C" << QByteArray("&joker=A%26B+C");
        QTest::newRow("code with = + %")
            << QList<int>{7} << "x=y+z%" << QByteArray("&ids[]=7&joker=x%3Dy%2Bz%25");
        QTest::newRow("non-ASCII code")
            << QList<int>{} << QString::fromUtf8("Κ1") << QByteArray("&joker=%CE%9A1");
        QTest::newRow("nothing at all") << QList<int>{} << "" << QByteArray();
    }

    void audioListBody()
    {
        QFETCH(QList<int>, ids);
        QFETCH(QString, code);
        QFETCH(QByteArray, body);

        QTemporaryDir box;
        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box.path());
        rig.select(ids);
        rig.actions.updateJokerCode(code);
        QVERIFY(rig.synchronise());

        // A run asks for the list exactly once, whatever the selection.
        const QJsonArray sent = posts();
        QCOMPARE(sent.size(), 1);
        const QJsonObject post = sent.at(0).toObject();
        QCOMPARE(post.value("path").toString(), QStringLiteral("/api/v1/da/audio"));
        QCOMPARE(post.value("query").toString(), QStringLiteral("language_code=el"));
        QCOMPARE(post.value("headers").toObject().value("content-type").toString(),
                 QStringLiteral("application/x-www-form-urlencoded"));
        // The body is compared byte for byte; then the text after "&joker=" (7 characters, hence
        // the + 7) is decoded back and must equal the code as typed.
        QCOMPARE(post.value("body").toString().toUtf8(), body);
        // What the service decodes is what was typed.
        if (!code.isEmpty())
            QCOMPARE(formDecoded(body.mid(body.indexOf("&joker=") + 7)), code);
    }

    // A fault of the form "name@path" touches only matching paths, a bare name touches every
    // request. When the list is refused and a code was typed, the message asks to check that code;
    // otherwise it says the service cannot be reached. With files fetched, syncStop comes before
    // the success text, while an empty list shows nothingToDo before syncStop.
    void runMessages_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("characters");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("interrupt");
        QTest::addColumn<QStringList>("expected");

        const QString start = "syncStart";
        const QString planned = "verifyInProgress=true";
        const QString reset = "updateProgressBar(0)";
        const QString downloading = "setSyncText:Downloading files...";
        const QString stop = "syncStop";

        QTest::newRow("refused, custom code typed")
            << QStringList() << 0 << "WRONG" << false
            << QStringList{start, "error:" + SyncTexts::refusedTitle + "|Please verify custom code",
                           stop};
        QTest::newRow("refused, no custom code")
            << QStringList{"http500@/api/v1/da/*"} << 1 << "" << false
            << QStringList{start, "error:" + SyncTexts::refusedTitle + "|" + SyncTexts::unreachable,
                           stop};
        QTest::newRow("error page, no custom code")
            << QStringList{"html@/api/v1/da/*"} << 1 << "" << false
            << QStringList{start, "error:" + SyncTexts::refusedTitle + "|" + SyncTexts::unreachable,
                           stop};
        QTest::newRow("code 200 with result false")
            << QStringList{"result-false"} << 1 << "" << false
            << QStringList{start, "error:" + SyncTexts::refusedTitle + "|" + SyncTexts::unreachable,
                           stop};
        QTest::newRow("code 200 with result false, custom code typed")
            << QStringList{"result-false"} << 0 << "VAD2026" << false
            << QStringList{start, "error:" + SyncTexts::refusedTitle + "|Please verify custom code",
                           stop};
        QTest::newRow("accepted, empty list")
            << QStringList() << 0 << "" << false
            << QStringList{start, planned, reset, downloading, SyncTexts::nothingToDo, stop};
        QTest::newRow("accepted, files to fetch")
            << QStringList() << 1 << "" << false
            << QStringList{
                   start, planned, reset, downloading, reset, stop, SyncTexts::allDownloaded};
        QTest::newRow("interrupted while downloading")
            << QStringList{"slow-audio"} << 1 << "" << true
            << QStringList{start,
                           planned,
                           reset,
                           downloading,
                           reset,
                           stop,
                           "error:Error|Synchronization interrupted"};
    }

    void runMessages()
    {
        QFETCH(QStringList, faults);
        QFETCH(int, characters);
        QFETCH(QString, code);
        QFETCH(bool, interrupt);
        QFETCH(QStringList, expected);

        QVERIFY(m_service.setFaults(faults));
        QTemporaryDir box;
        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box.path());
        rig.select(characterIds().mid(0, characters));
        rig.actions.updateJokerCode(code);
        // Makes the interrupt happen only once, on the first progress call for a single file, even
        // though that call repeats.
        bool asked = false;
        QObject::connect(&rig.queue, &Queue::callFunctionWithParam, &rig.queue,
                         [&](const QString &name, const QVariant &) {
                             if (interrupt && !asked && name == "updateSingleFileProgressBar") {
                                 asked = true;
                                 rig.queue.interrupt(); // the close button of the screen
                             }
                         });
        // synchronise returns once the run has ended, so the milestones are complete here.
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.milestones(), expected);

        // Every end leaves the way open for the next run.
        QVERIFY(m_service.setFaults({}));
        // Clearing the window makes the second run's milestones start at index 0, which the check
        // below relies on.
        rig.clearWindow();
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.milestones().value(0), QStringLiteral("syncStart"));
    }

    // An empty folder path means no box is found: the run must stop at the connect screen before
    // any request.
    void noBoxNoRun()
    {
        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(QString());
        rig.select(characterIds().mid(0, 1));
        rig.actions.verifySelected();
        // Lets window calls queued by the press arrive before the milestones are read.
        QCoreApplication::processEvents();

        // The connect screen of the box search is all the user sees.
        QCOMPARE(rig.milestones(), QStringList({"connectDeviceFeedback", "syncStop"}));
        QCOMPARE(posts().size(), 0);
        // The verify thread never started, so nothing was checked against a folder.
        QVERIFY(!rig.verifyThread.isRunning());

        // Plugged in: the next press runs.
        QTemporaryDir box;
        rig.useFolderAsBox(box.path());
        rig.clearWindow();
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
    }

    // The silent server accepts connections and holds them open, so only the transfer timeout can
    // end the list request.
    void stalledAudioListEndsTheRun()
    {
        // A service that takes the request and never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // Holding the sockets keeps the connections open; a socket from nextPendingConnection is a
        // child of the server and goes with it.
        QList<QTcpSocket *> held;
        connect(&silent, &QTcpServer::newConnection, &silent,
                [&] { held << silent.nextPendingConnection(); });
        QTemporaryDir box;
        SyncRig rig(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(silent.serverPort()));
        // At 500 ms each stalled run ends well within the 30 s given to synchronise below.
        rig.actions.setTransferTimeout(500);
        rig.useFolderAsBox(box.path());
        rig.select({1});

        for (int run = 0; run < 2; ++run) {
            rig.clearWindow();
            QVERIFY(rig.synchronise(30000));
            QCOMPARE(rig.outcome(),
                     "error:" + SyncTexts::refusedTitle + "|" + SyncTexts::unreachable);
            QCOMPARE(rig.milestones().last(), QStringLiteral("syncStop"));
        }
        // The second press was not taken for a run still going on.
        QCOMPARE(held.size(), 2);
        QCOMPARE(TestFiles::filesBelow(box.path()), QStringList());
    }

    // The slow audio keeps the run downloading while the third press comes; clearing the fault
    // afterwards lets the run finish. One POST, one syncStart and one audio request per file show
    // that neither extra press started anything or fetched a file twice.
    void secondPressDuringARunStartsNothing()
    {
        QVERIFY(m_service.setFaults({"slow-audio"}));
        QTemporaryDir box;
        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box.path());
        rig.select(characterIds().mid(0, 1));

        rig.actions.verifySelected();
        rig.actions.verifySelected(); // before the reply
        // The first audio request marks the start of the download stage.
        QTRY_VERIFY(!audioRequests().isEmpty());
        rig.actions.verifySelected(); // while downloading
        QVERIFY(m_service.setFaults({}));
        QVERIFY(rig.waitForEnd());

        QCOMPARE(posts().size(), 1);
        QCOMPARE(rig.milestones().count("syncStart"), 1);
        QCOMPARE(audioRequests().size(), audioOf(characterIds()[0]).size());
    }

    // After a first run fetched one character's files, a second selection must produce its own
    // plan instead of reusing the first.
    void eachRunHasAFreshPlan()
    {
        const QList<int> ids = characterIds();
        QTemporaryDir box;
        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box.path());

        rig.select({ids[0]});
        QVERIFY(rig.synchronise());
        QCOMPARE(audioRequests().size(), audioOf(ids[0]).size());

        // Another character: only its files are checked and fetched.
        rig.model.unfilterAllElements();
        rig.select({ids[1]});
        QVERIFY(m_service.clearRequestLog());
        QVERIFY(rig.synchronise());
        QStringList wanted;
        for (const QJsonValue &r : audioOf(ids[1]))
            wanted << "/audio/" + r.toObject().value("characterDir").toString() + ".SMP";
        QCOMPARE(audioRequests(), wanted);
        QCOMPARE(rig.verifyQueue.items().size(), audioOf(ids[1]).size());

        // The same selection again: nothing left to do.
        QVERIFY(m_service.clearRequestLog());
        rig.clearWindow();
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.outcome(), SyncTexts::nothingToDo);
        QVERIFY(audioRequests().isEmpty());
    }

    void locationsLeavingTheBoxAreRefused()
    {
        // The box is a subfolder of top, so a record escaping upward would show up next to it; the
        // working directory listing and "/abs.SMP" catch relative and absolute escapes.
        QVERIFY(m_service.setFaults({"escaping-dirs"}));
        QTemporaryDir top;
        const QString box = top.filePath("box");
        QVERIFY(QDir().mkpath(box));
        const QStringList cwdBefore =
            QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        const int id = characterIds()[0];
        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box);
        rig.select({id});
        QVERIFY(rig.synchronise());

        // The five escaping records are counted and nothing of theirs exists.
        QCOMPARE(rig.outcome(), SyncTexts::notCopied(5));
        QCOMPARE(rig.verifyQueue.items().size(), audioOf(id).size());
        for (const AudioFileItem &item : rig.verifyQueue.items())
            QVERIFY2(item.filePath.startsWith(box + "/STORIES/"), qPrintable(item.filePath));
        const QMap<QString, QByteArray> expected = expectedFiles({id});
        QCOMPARE(TestFiles::filesBelow(box), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(TestFiles::readAll(box + '/' + it.key()), it.value());
        QCOMPARE(QDir(top.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"box"});
        QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), cwdBefore);
        QVERIFY(!QFileInfo::exists("/abs.SMP"));
    }

    // Each fault is scoped to one file's path, so the other files of the character download
    // normally.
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
        // A known content the failed download must leave untouched.
        const QByteArray oldBytes = QByteArray(5000, 'o');
        QVERIFY(TestFiles::put(box.filePath(victim + ".SMP"), oldBytes));
        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box.path());
        rig.select({id});
        QVERIFY(rig.synchronise());

        QCOMPARE(rig.outcome(), SyncTexts::notCopied(1));
        QCOMPARE(TestFiles::readAll(box.filePath(victim + ".SMP")), oldBytes);
        const QMap<QString, QByteArray> expected = expectedFiles({id});
        // The file list equals the expected names, so a failed download leaves no extra file
        // beside the old one.
        QCOMPARE(TestFiles::filesBelow(box.path()), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            if (it.key() != victim + ".SMP")
                QCOMPARE(TestFiles::readAll(box.filePath(it.key())), it.value());

        // Once the fault is gone the next run fetches just that file.
        QVERIFY(m_service.setFaults({}));
        QVERIFY(m_service.clearRequestLog());
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
        // Only the file that failed is fetched: the others are found whole and skipped.
        QCOMPARE(audioRequests(), QStringList{"/audio/" + victim + ".SMP"});
        QCOMPARE(TestFiles::readAll(box.filePath(victim + ".SMP")),
                 expected.value(victim + ".SMP"));
    }

    // These members are defined after the class, next to the helpers that build raw audio lists
    // for a LocalHttpServer.
    void hostileRecordsAreRefused_data();
    void hostileRecordsAreRefused();
    void closingTheScreenStopsTheRun_data();
    void closingTheScreenStopsTheRun();
    void boxPulledDuringVerification_data();
    void boxPulledDuringVerification();

    void largeRepliesKeepTheWindowResponsive();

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
        // No drive E: exists here, so nothing was created under that name.
        QVERIFY(!QFileInfo::exists("E:"));
    }
};

namespace {

// 32 hex characters, the digest length a record must have; the rows below shorten it to 31 or end
// it with 'g' to break it.
const QByteArray goodMd5 = "0123456789abcdef0123456789abcdef";

// Every record gets id 1; the fast digest is left empty unless given.
QJsonObject audioRecord(const QString &dir, int size, const QString &url, const QString &md5,
                        const QString &fastMd5 = QString())
{
    return QJsonObject{{"id", 1},         {"characterDir", dir}, {"fileSize", size},
                       {"audioUrl", url}, {"audioMd5", md5},     {"audioFastMd5", fastMd5}};
}

// Wraps records in the envelope of an accepted reply (code 200, result true, data); the large test
// also uses it for the character catalogue.
QByteArray audioList(const QJsonArray &records)
{
    return QJsonDocument(QJsonObject{{"code", 200}, {"result", true}, {"data", records}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Each row is one record that must be refused before any file is read or fetched: addresses other
// than https with a host, a missing, short or non-hex digest, a name segment too long for FAT, and
// a 500000-byte file with no fast digest.
void TestSyncPlanning::hostileRecordsAreRefused_data()
{
    QTest::addColumn<QJsonObject>("record");
    const QString md5 = QString::fromLatin1(goodMd5);
    QTest::newRow("local file, no digest") << audioRecord("A/B", 100, "file:///etc/passwd", "");
    QTest::newRow("local file, with digest") << audioRecord("A/B", 100, "file:///etc/passwd", md5);
    QTest::newRow("bare path") << audioRecord("A/B", 100, "/etc/passwd", md5);
    QTest::newRow("program resource") << audioRecord("A/B", 100, "qrc:/main.qml", md5);
    QTest::newRow("data address") << audioRecord("A/B", 100, "data:,hello", md5);
    QTest::newRow("ftp") << audioRecord("A/B", 100, "ftp://127.0.0.1/a.SMP", md5);
    QTest::newRow("plain http") << audioRecord("A/B", 100, "http://127.0.0.1:1/a.SMP", md5);
    QTest::newRow("https without host") << audioRecord("A/B", 100, "https:///a.SMP", md5);
    QTest::newRow("empty address") << audioRecord("A/B", 100, "", md5);
    QTest::newRow("no digest") << audioRecord("A/B", 100, "https://127.0.0.1:1/a.SMP", "");
    QTest::newRow("short digest") << audioRecord("A/B", 100, "https://127.0.0.1:1/a.SMP",
                                                 md5.left(31));
    QTest::newRow("digest not hex")
        << audioRecord("A/B", 100, "https://127.0.0.1:1/a.SMP", md5.left(31) + "g");
    // FAT holds 255 units a name: the file would fail at every write.
    QTest::newRow("a 256-character segment")
        << audioRecord(QString(256, 'x'), 100, "https://127.0.0.1:1/a.SMP", md5);
    QTest::newRow("long file without its fast digest")
        << audioRecord("A/B", 500000, "https://127.0.0.1:1/a.SMP", md5, "");
}

// The record is the only one in the list and the box is empty, so refusing it cannot be confused
// with finding the file already present.
void TestSyncPlanning::hostileRecordsAreRefused()
{
    QFETCH(QJsonObject, record);

    LocalHttpServer service;
    QVERIFY(service.listen());
    QTemporaryDir box;
    // An absent file must not pass for present either: the record is on its
    // own in the list, with nothing on the box.
    SyncRig rig(service.origin() + "/api/v1");
    rig.useFolderAsBox(box.path());
    rig.select({1});
    rig.actions.verifySelected();
    // The server holds the list request until respond(0, ...) answers request 0 with the one
    // record.
    QTRY_COMPARE(service.count(), 1);
    service.respond(0, audioList({record}));
    QVERIFY(rig.waitForEnd(30000));

    // Refused, counted, and nothing asked for, read or written.
    QCOMPARE(rig.outcome(), SyncTexts::notCopied(1));
    QCOMPARE(rig.verifyQueue.items().size(), 0);
    // The server saw only the list request, and the empty verify queue shows the record never
    // reached verification.
    QCOMPARE(service.count(), 1);
    QCOMPARE(TestFiles::filesBelow(box.path()), QStringList());
}

void TestSyncPlanning::closingTheScreenStopsTheRun_data()
{
    QTest::addColumn<QString>("stage");
    QTest::newRow("asking for the audio list") << "request";
    QTest::newRow("verifying") << "verify";
    QTest::newRow("downloading") << "download";
}

// For "request" a LocalHttpServer holds the list unanswered; for "download" the audio is slowed so
// a progress call arrives mid-file. The close lambda presses the close button only once.
void TestSyncPlanning::closingTheScreenStopsTheRun()
{
    QFETCH(QString, stage);
    const int id = characterIds()[0];
    if (stage == "download")
        QVERIFY(m_service.setFaults({"slow-audio"}));

    QTemporaryDir box;
    std::unique_ptr<LocalHttpServer> silent;
    QString base = m_service.baseUrl();
    if (stage == "request") {
        silent = std::make_unique<LocalHttpServer>();
        QVERIFY(silent->listen());
        base = silent->origin() + "/api/v1";
    }
    SyncRig rig(base);
    rig.useFolderAsBox(box.path());
    rig.select({id});
    bool closed = false;
    auto close = [&] {
        if (!closed) {
            closed = true;
            rig.actions.interruptSync(); // the close button of the screen
        }
    };
    // "verify" closes as soon as the verify thread starts, before any file is checked.
    if (stage == "verify")
        QObject::connect(&rig.actions, &UserActions::verifyThreadStart, &rig.actions, close);
    else if (stage == "download")
        QObject::connect(&rig.queue, &Queue::callFunctionWithParam, &rig.queue,
                         [&](const QString &name) {
                             if (name == "updateSingleFileProgressBar")
                                 close();
                         });
    rig.actions.verifySelected();
    if (stage == "request") {
        QTRY_COMPARE(silent->count(), 1);
        close();
    }
    QVERIFY(rig.waitForEnd(30000));
    QVERIFY(closed);
    QCOMPARE(rig.outcome(), QStringLiteral("error:Error|Synchronization interrupted"));
    // Closing before the download stage fetches no audio.
    if (stage != "download")
        QVERIFY(audioRequests().isEmpty());

    // The next press starts a fresh run at once, which ends normally.
    QVERIFY(m_service.setFaults({}));
    rig.clearWindow();
    // The silent server needs a manual reply for the second run: respond(1, ...) answers request 1
    // with an empty list, so that run ends with nothing to do.
    if (silent) {
        rig.actions.verifySelected();
        QTRY_COMPARE(silent->count(), 2);
        silent->respond(1, audioList({}));
        QVERIFY(rig.waitForEnd(30000));
        QCOMPARE(rig.outcome(), SyncTexts::nothingToDo);
    } else {
        QVERIFY(rig.synchronise(60000));
        QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
        const QMap<QString, QByteArray> expected = expectedFiles({id});
        QCOMPARE(TestFiles::filesBelow(box.path()), expected.keys());
    }
    QCOMPARE(rig.milestones().value(0), QStringLiteral("syncStart"));
}

void TestSyncPlanning::boxPulledDuringVerification_data()
{
    // Each row leaves the box a different way: unlisted by the box search, its folder gone, or
    // both.
    QTest::addColumn<bool>("listed"); // the box search still lists it
    QTest::addColumn<bool>("folder"); // its folder is still there
    QTest::newRow("box gone") << false << false;
    QTest::newRow("mount folder left behind") << false << true;
    QTest::newRow("still listed, folder gone") << true << false;
}

// The box is taken away after verification but before the controller handles the end, so the
// controller must check the box again and show the connect screen.
void TestSyncPlanning::boxPulledDuringVerification()
{
    QFETCH(bool, listed);
    QFETCH(bool, folder);
    QTemporaryDir top;
    const QString box = top.filePath("box");
    QVERIFY(QDir().mkpath(box));

    SyncRig rig(m_service.baseUrl());
    rig.useFolderAsBox(box);
    rig.select({characterIds()[0]});
    // Pulled once the pass is over, before its end reaches the controller:
    // the pull runs first on the worker, and only then is the end queued for
    // the controller (otherwise the controller may see the box before the
    // folder is gone).
    QVERIFY(QObject::disconnect(&rig.verifyThread, SIGNAL(verifyCompleted()), &rig.actions,
                                SLOT(verifyCompleted())));
    QObject::connect(
        &rig.verifyThread, &VerifyThread::verifyCompleted, &rig.verifyThread,
        [&] {
            // An empty path means the box search lists no box.
            if (!listed)
                rig.useFolderAsBox(QString());
            if (!folder)
                QDir(box).removeRecursively();
        },
        Qt::DirectConnection);
    QVERIFY(QObject::connect(&rig.verifyThread, SIGNAL(verifyCompleted()), &rig.actions,
                             SLOT(verifyCompleted())));
    QVERIFY(rig.synchronise(30000));

    // The connect screen, and nothing fetched or written.
    const QStringList seen = rig.milestones();
    QCOMPARE(seen.mid(seen.size() - 2), QStringList({"connectDeviceFeedback", "syncStop"}));
    // No success or error text: the run ends at the connect screen alone.
    QVERIFY(rig.outcome().isEmpty());
    QVERIFY(audioRequests().isEmpty());
    // Nothing was written, and with "folder" false the box folder itself is gone.
    QCOMPARE(TestFiles::filesBelow(top.path()), QStringList());
}

// A catalogue of 10,000 characters and an audio list of 20,000 files: each
// gets a clear outcome, and the event loop never stalls for a second. Under
// AddressSanitizer, which unwinds the whole stack at every allocation (of
// the JSON parser, of every queued window call), the gaps say nothing about
// the program and are only printed.
void TestSyncPlanning::largeRepliesKeepTheWindowResponsive()
{
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the bound can never be reached, so only the printed gaps remain.
    const qint64 bound = std::numeric_limits<qint64>::max();
#else
    // Any turn of the event loop slower than one second fails the test.
    const qint64 bound = 1000;
#endif
    LocalHttpServer service;
    QVERIFY(service.listen());
    QTemporaryDir box;
    SyncRig rig(service.origin() + "/api/v1");
    rig.useFolderAsBox(box.path());

    // The longest time between two turns of the event loop.
    QElapsedTimer clock;
    clock.start();
    // The 5 ms timer records the longest gap between two of its ticks; any stall of the event loop
    // shows up as a gap that long.
    qint64 last = 0, worst = 0;
    QTimer tick;
    tick.setInterval(5);
    connect(&tick, &QTimer::timeout, &tick, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    });

    QJsonArray characters;
    for (int i = 1; i <= 10000; ++i)
        characters.append(
            QJsonObject{{"id", i},
                        {"characterId", i},
                        {"title", QString("Character %1").arg(i)},
                        {"description", "A character of the large catalogue"},
                        {"characterImage", QString("https://127.0.0.1:1/images/%1.png").arg(i)}});
    const QByteArray catalogue = audioList(characters);
    rig.actions.loadCharacters();
    QTRY_COMPARE(service.count(), 1);
    // The gap is counted from just before the reply, so time spent waiting for the request does
    // not count.
    last = clock.elapsed();
    tick.start();
    service.respond(0, catalogue);
    QTRY_COMPARE_WITH_TIMEOUT(rig.model.rowCount(), 10000, 30000);
    // One more tick after the rows arrive measures a stall at the very end of loading.
    QTest::qWait(50);
    QVERIFY2(worst < bound, qPrintable(QString("catalogue: %1 ms").arg(worst)));
    const qint64 catalogueWorst = worst;

    // 20,000 files that together cannot fit: all checked, none fetched.
    QJsonArray files;
    // Each record is 2,000,000,000 bytes, so the 20,000 together exceed any box; names spread over
    // folders, e.g. i = 12345 gives "STORIES/C123/45". Both digests are given so that no record is
    // refused for a missing fast digest.
    for (int i = 0; i < 20000; ++i)
        files.append(audioRecord(QString("STORIES/C%1/%2").arg(i / 100).arg(i % 100), 2000000000,
                                 QString("https://127.0.0.1:1/audio/%1.SMP").arg(i),
                                 QString::fromLatin1(goodMd5), QString::fromLatin1(goodMd5)));
    const QByteArray list = audioList(files);
    rig.model.filterAllElements();
    rig.actions.verifySelected();
    QTRY_COMPARE(service.count(), 2);
    // Starting the count again keeps the catalogue's gap out of the audio list's figure.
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
    // All 20,000 records reached the verify queue before the run ended on lack of space, with no
    // file written.
    QCOMPARE(rig.verifyQueue.items().size(), 20000);
    QCOMPARE(TestFiles::filesBelow(box.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestSyncPlanning)
#include "tst_syncplanning.moc"
