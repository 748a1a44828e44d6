// A synchronisation run from the press of the button to its closing
// message: the audio-list request, the messages of each ending, no box, a
// stalled list, a second press, a fresh plan for every run, and the line
// under the closing message.

#include "sync/SyncSummary.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestFiles.h"
#include "tests/sync/SyncPlanningFixture.h"
#include "tests/sync/SyncRig.h"
#include "tests/sync/SyncTexts.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The fixture supplies the local service in m_service and the helpers used below: posts,
// audioRequests, audioOf, characterIds, expectedFiles and audioList.
class TestSyncRuns : public QObject, SyncPlanningFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startService(); }
    // Qt calls init before every test function and every data row, so no faults or logged requests
    // carry over from an earlier case.
    void init() { clearService(); }

    // What the run asks for: the selected characters in row order and the
    // typed code, or nothing at all (the request still goes out). How the
    // body is encoded is tst_servicerequests' table.
    void theRunAsksForTheSelection_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QString>("code");
        // The code holds '&' and a space, which would break or change a form field if sent raw;
        // the test decodes the joker field and compares it with the typed text.
        QTest::newRow("characters and a code") << QList<int>{12, 4, 9} << "A&B C";
        // An empty selection and no code: the body then has no ids[] field, so asked stays empty
        // and joker stays empty. The request must still be sent.
        QTest::newRow("nothing") << QList<int>{} << "";
    }

    void theRunAsksForTheSelection()
    {
        QFETCH(QList<int>, ids);
        QFETCH(QString, code);

        QTemporaryDir box;
        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box.path());
        rig.select(ids);
        rig.actions.updateJokerCode(code);
        QVERIFY(rig.synchronise());

        // Exactly one POST per run; a second one would mean the press was handled twice.
        const QJsonArray sent = posts();
        QCOMPARE(sent.size(), 1);
        const QJsonObject post = sent.at(0).toObject();
        QCOMPARE(post.value("path").toString(), QStringLiteral("/api/v1/da/audio"));
        QCOMPARE(post.value("query").toString(), QStringLiteral("language_code=el"));
        QList<int> asked;
        QString joker;
        // Splitting at '&' only works because an '&' inside the code arrives encoded;
        // SkipEmptyParts turns an empty body into no fields at all.
        for (const QString &field : post.value("body").toString().split('&', Qt::SkipEmptyParts)) {
            // "ids[]=" and "joker=" are both six characters long, hence mid(6) in each branch.
            if (field.startsWith("ids[]="))
                asked << field.mid(6).toInt();
            else if (field.startsWith("joker="))
                joker = formDecoded(field.mid(6).toUtf8());
        }
        // QList comparison is ordered, so the ids must come back as 12, 4, 9 and not sorted.
        QCOMPARE(asked, ids);
        QCOMPARE(joker, code);
    }

    void runMessages_data()
    {
        // Fault names for the service, parsed by the fixture; an empty list means a normal
        // service.
        QTest::addColumn<QStringList>("faults");
        // How many of the fixture's characters to select, counted from the front; 0 selects
        // nothing.
        QTest::addColumn<int>("characters");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("interrupt");
        QTest::addColumn<QStringList>("expected");

        // Milestones are compared as whole strings in the order rig.milestones() records them.
        const QString start = "syncStart";
        const QString planned = "verifyInProgress=true";
        const QString reset = "updateProgressBar(0)";
        const QString downloading = "setSyncText:Downloading files...";
        const QString stop = "syncStop";

        // A refusal reads differently depending on whether a code was typed: here it asks to check
        // the code, while the next two rows report the service unreachable.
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
        // A 200 answer whose result is false ends the run the same way as a failed request.
        QTest::newRow("code 200 with result false")
            << QStringList{"result-false"} << 1 << "" << false
            << QStringList{start, "error:" + SyncTexts::refusedTitle + "|" + SyncTexts::unreachable,
                           stop};
        QTest::newRow("code 200 with result false, custom code typed")
            << QStringList{"result-false"} << 0 << "VAD2026" << false
            << QStringList{start, "error:" + SyncTexts::refusedTitle + "|Please verify custom code",
                           stop};
        // With an empty list the closing message comes before syncStop, but with files fetched
        // allDownloaded comes after it, so order matters here.
        QTest::newRow("accepted, empty list")
            << QStringList() << 0 << "" << false
            << QStringList{start, planned, reset, downloading, SyncTexts::nothingToDo, stop};
        QTest::newRow("accepted, files to fetch")
            << QStringList() << 1 << "" << false
            << QStringList{
                   start, planned, reset, downloading, reset, stop, SyncTexts::allDownloaded};
        // The slow audio keeps the download going long enough for the handler in runMessages to
        // press close mid-file.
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
        // mid(0, n) takes the first n ids; with n = 0 the selection is empty.
        rig.select(characterIds().mid(0, characters));
        rig.actions.updateJokerCode(code);
        bool asked = false;
        // Watches the queue for the first per-file progress update and interrupts just once; asked
        // stops a second interrupt on later updates.
        QObject::connect(&rig.queue, &Queue::callFunctionWithParam, &rig.queue,
                         [&](const QString &name, const QVariant &) {
                             if (interrupt && !asked && name == "updateSingleFileProgressBar") {
                                 asked = true;
                                 rig.queue.interrupt(); // the close button of the screen
                             }
                         });
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.milestones(), expected);

        // Every end leaves the way open for the next run.
        QVERIFY(m_service.setFaults({}));
        rig.clearWindow();
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.milestones().value(0), QStringLiteral("syncStart"));
    }

    // The line under the closing message names the character of the file
    // that failed and offers "Try again"; the run that fetches it says what
    // it copied.
    void outcomeLines()
    {
        // The second audio record of the third character is the one made to fail; the retry below
        // fetches it, so the fault does not last.
        const int id = characterIds()[2];
        const QJsonArray records = audioOf(id);
        const QJsonObject victim = records.at(1).toObject();
        QVERIFY(m_service.setFaults(
            {"audio-404@/audio/" + victim.value("characterDir").toString() + ".SMP*1"}));
        QTemporaryDir box;
        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box.path());
        rig.select({id});
        // Each detail emission is recorded; last() is the newest, with the kind at index 0 and its
        // payload at index 1.
        QSignalSpy lines(&rig.actions, &UserActions::detail);
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.outcome(), SyncTexts::notCopied(1));
        QCOMPARE(lines.last().at(0).toString(), QStringLiteral("showErrorDetail"));
        QCOMPARE(lines.last().at(1).toMap(),
                 (QVariantMap{{"line", QStringLiteral("c (1)")}, {"retry", true}}));

        // Tried again: the one file, and the line says so.
        lines.clear();
        // With the log cleared, audioRequests lists only what the retry fetches: just the one file
        // that failed.
        QVERIFY(m_service.clearRequestLog());
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
        QCOMPARE(audioRequests(),
                 QStringList{"/audio/" + victim.value("characterDir").toString() + ".SMP"});
        QCOMPARE(lines.last().at(0).toString(), QStringLiteral("showSuccessDetail"));
        const QString line = lines.last().at(1).toString();
        // The expected size uses the same formatter and the locale of the user's language setting,
        // so the decimal separator matches whatever the run wrote.
        const QString size = SyncSummary::megabytes(
            victim.value("fileSize").toInt(),
            SyncSummary::localeOf(rig.settings.getUserSetting("language").toString()));
        // Only the prefix is checked because the duration after "copied in " varies; on failure
        // the whole line is printed.
        QVERIFY2(
            line.startsWith(QString::fromUtf8("1 character · 1 file · %1 MB copied in ").arg(size)),
            qPrintable(line));
    }

    void noBoxNoRun()
    {
        SyncRig rig(m_service.baseUrl());
        // An empty path stands for no box being found.
        rig.useFolderAsBox(QString());
        rig.select(characterIds().mid(0, 1));
        rig.actions.verifySelected();
        // Lets queued reactions to the press run before anything is checked.
        QCoreApplication::processEvents();

        // The connect screen of the box search is all the user sees.
        QCOMPARE(rig.milestones(), QStringList({"connectDeviceFeedback", "syncStop"}));
        QCOMPARE(posts().size(), 0);
        // No request was made and the verify thread was never started.
        QVERIFY(!rig.verifyThread.isRunning());

        // Plugged in: the next press runs.
        QTemporaryDir box;
        // The same rig, now with a box, runs through to the end; the earlier failed attempt left
        // nothing in the way.
        rig.useFolderAsBox(box.path());
        rig.clearWindow();
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.outcome(), SyncTexts::allDownloaded);
    }

    void stalledAudioListEndsTheRun()
    {
        // A service that takes the request and never answers.
        QTcpServer silent;
        // The server accepts connections and keeps their sockets in held without ever replying, so
        // each request hangs until the transfer timeout.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> held;
        connect(&silent, &QTcpServer::newConnection, &silent,
                [&] { held << silent.nextPendingConnection(); });
        QTemporaryDir box;
        SyncRig rig(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(silent.serverPort()));
        // A 500 ms timeout ends each stalled request well within the 30000 ms given to
        // synchronise.
        rig.actions.setTransferTimeout(500);
        rig.useFolderAsBox(box.path());
        rig.select({1});

        // Two presses in a row: each must end with the refusal and syncStop before the next
        // begins.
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

    void secondPressDuringARunStartsNothing()
    {
        // Slow audio keeps the first run busy so the later presses land while it is still going.
        QVERIFY(m_service.setFaults({"slow-audio"}));
        QTemporaryDir box;
        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box.path());
        rig.select(characterIds().mid(0, 1));

        rig.actions.verifySelected();
        rig.actions.verifySelected(); // before the reply
        // Waits until the first audio request arrives, which means the run has moved on to
        // downloading.
        QTRY_VERIFY(!audioRequests().isEmpty());
        rig.actions.verifySelected(); // while downloading
        // Lets the slowed downloads finish so waitForEnd can return.
        QVERIFY(m_service.setFaults({}));
        QVERIFY(rig.waitForEnd());

        // One POST, one syncStart, and one fetch per record of the selected character: neither
        // extra press started anything or fetched twice.
        QCOMPARE(posts().size(), 1);
        QCOMPARE(rig.milestones().count("syncStart"), 1);
        QCOMPARE(audioRequests().size(), audioOf(characterIds()[0]).size());
    }

    void eachRunHasAFreshPlan()
    {
        const QList<int> ids = characterIds();
        QTemporaryDir box;
        SyncRig rig(m_service.baseUrl());
        rig.useFolderAsBox(box.path());

        rig.select({ids[0]});
        QVERIFY(rig.synchronise());
        // The first run fetches every record of the first character.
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
        // The verify queue holds only the second character's records, so nothing from the first
        // run's plan was kept.
        QCOMPARE(rig.verifyQueue.items().size(), audioOf(ids[1]).size());

        // The same selection again: nothing left to do.
        QVERIFY(m_service.clearRequestLog());
        rig.clearWindow();
        // The same selection again: verification finds every file present, so the run ends with
        // nothingToDo and fetches nothing.
        QVERIFY(rig.synchronise());
        QCOMPARE(rig.outcome(), SyncTexts::nothingToDo);
        QVERIFY(audioRequests().isEmpty());
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSyncRuns)
#include "tst_syncruns.moc"
