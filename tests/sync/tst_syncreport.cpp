// Which line a run's closing message gets: files tied to their characters by
// the character their records name or else by the box check's lists, titles
// from the grid and the custom character, and "Try again" after failures.
#include "sync/AudioFileItem.h"
#include "sync/SyncReport.h"

#include <QtTest>

namespace {

// One file of a run: its path, the character its record names (-1: none),
// its size, and how it ended: "written", "failed", "refused" (a record that
// gave no file of the plan) or "pending" (not reached).
struct File
{
    QString path;
    int named;
    qint64 size;
    QString end;
};

} // namespace

Q_DECLARE_METATYPE(QVector<File>)

class tst_SyncReport : public QObject
{
    Q_OBJECT
private slots:
    void completed_data();
    void completed();
    void interrupted_data();
    void interrupted();
    void eachRunStartsAfresh();

private:
    static QVector<DownloadEntry> entriesOf(const QVector<File> &files, SyncReport *report);
};

QVector<DownloadEntry> tst_SyncReport::entriesOf(const QVector<File> &files, SyncReport *report)
{
    QVector<DownloadEntry> entries;
    for (const File &f : files) {
        if (f.end == "refused") {
            AudioFileItem item;
            item.filePath = f.path;
            item.characterId = f.named;
            report->refused(item);
            continue;
        }
        DownloadEntry e(QStringLiteral("https://127.0.0.1/a"), f.path, QString(), f.size);
        e.characterId = f.named;
        e.started = e.finished = f.end != "pending";
        e.failed = f.end == "failed";
        entries.append(e);
    }
    return entries;
}

void tst_SyncReport::completed_data()
{
    QTest::addColumn<QVector<File>>("files");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("retry");

    // The box check's lists know B/1, B/2 (character 2) and J/1 (the custom
    // character, 9); the grid names 1 Owl and 2 Fox; 3 has no title.
    const QString error = "showErrorDetail";
    const QString success = "showSuccessDetail";
    QTest::newRow("failures by the names of their records")
        << QVector<File>{{"/box/A/1.SMP", 1, 10, "failed"},
                         {"/box/A/2.SMP", 1, 10, "failed"},
                         {"/box/C/1.SMP", 2, 10, "failed"},
                         {"/box/A/3.SMP", 1, 10, "written"}}
        << error << "Owl (2), Fox (1)" << true;
    // Records as the service sends them, without a character.
    QTest::newRow("failures by the box check's lists")
        << QVector<File>{{"/box/B/1.SMP", -1, 10, "failed"}, {"/box/B/2.SMP", -1, 10, "written"}}
        << error << "Fox (1)" << true;
    QTest::newRow("the record's name wins over the lists")
        << QVector<File>{{"/box/B/1.SMP", 1, 10, "failed"}} << error << "Owl (1)" << true;
    QTest::newRow("no character known: no names, still Try again")
        << QVector<File>{{"/box/X/1.SMP", -1, 10, "failed"}, {"/box/X/2.SMP", 3, 10, "failed"}}
        << error << "" << true;
    QTest::newRow("known and unknown")
        << QVector<File>{{"/box/X/1.SMP", -1, 10, "failed"}, {"/box/A/1.SMP", 1, 10, "failed"}}
        << error << "Owl (1), 1 other file" << true;
    QTest::newRow("refused records count, the custom character by its title")
        << QVector<File>{{"", 1, 0, "refused"}, {"/box/J/1.SMP", -1, 10, "failed"}} << error
        << "Owl (1), Moonlit Surprise (1)" << true;
    QTest::newRow("success: characters from names and lists")
        << QVector<File>{{"/box/A/1.SMP", 1, 2500000, "written"},
                         {"/box/B/1.SMP", -1, 2500000, "written"},
                         {"/box/B/2.SMP", -1, 0, "written"}}
        << success << QString::fromUtf8("2 characters · 3 files · 5.0 MB copied in 1 s") << false;
    // A character known by its id counts even without a title.
    QTest::newRow("success: untitled character")
        << QVector<File>{{"/box/X/1.SMP", 3, 1000000, "written"}} << success
        << QString::fromUtf8("1 character · 1 file · 1.0 MB copied in 1 s") << false;
    QTest::newRow("success: a file of no known character")
        << QVector<File>{{"/box/A/1.SMP", 1, 1000000, "written"},
                         {"/box/X/1.SMP", -1, 1000000, "written"}}
        << success << QString::fromUtf8("2 files · 2.0 MB copied in 1 s") << false;
    QTest::newRow("nothing fetched, nothing refused") << QVector<File>{} << ""
                                                      << "" << false;
}

void tst_SyncReport::completed()
{
    QFETCH(QVector<File>, files);
    QFETCH(QString, function);
    QFETCH(QString, line);
    QFETCH(bool, retry);

    SyncReport report;
    report.setFileCharacters([] {
        return QHash<QString, int>{{"/box/B/1.SMP", 2}, {"/box/B/2.SMP", 2}, {"/box/J/1.SMP", 9}};
    });
    report.setCustomCharacter(9, "Moonlit Surprise");
    report.start();
    const QVector<DownloadEntry> entries = entriesOf(files, &report);
    const SyncReport::Line got =
        report.completed(entries, {{1, "Owl"}, {2, "Fox"}}, QStringLiteral("en"));
    QCOMPARE(got.function, function);
    if (function == "showErrorDetail") {
        const QVariantMap details = got.argument.toMap();
        QCOMPARE(details.value("line").toString(), line);
        QCOMPARE(details.value("retry").toBool(), retry);
    } else {
        QCOMPARE(got.argument.toString(), line);
    }
}

void tst_SyncReport::interrupted_data()
{
    QTest::addColumn<QVector<File>>("files");
    QTest::addColumn<QString>("line");

    QTest::newRow("two of five") << QVector<File>{{"/box/A/1.SMP", 1, 10, "written"},
                                                  {"/box/A/2.SMP", 1, 10, "failed"},
                                                  {"/box/A/3.SMP", 1, 10, "written"},
                                                  {"/box/A/4.SMP", 1, 10, "pending"},
                                                  {"/box/A/5.SMP", 1, 10, "pending"}}
                                 << "2 of 5 files were copied; the rest will be copied next time";
    QTest::newRow("none") << QVector<File>{{"/box/A/1.SMP", 1, 10, "pending"},
                                           {"/box/A/2.SMP", 1, 10, "pending"}}
                          << "None of the 2 files were copied; they will be copied next time";
    // Stopped before the downloads: nothing to say.
    QTest::newRow("no downloads") << QVector<File>{} << "";
}

void tst_SyncReport::interrupted()
{
    QFETCH(QVector<File>, files);
    QFETCH(QString, line);
    SyncReport report;
    report.start();
    const SyncReport::Line got = report.interrupted(entriesOf(files, &report), "en");
    if (line.isEmpty()) {
        QVERIFY(got.function.isEmpty());
        return;
    }
    QCOMPARE(got.function, QStringLiteral("showErrorDetail"));
    QCOMPARE(got.argument.toMap().value("line").toString(), line);
    // Stopped on purpose: the rest comes with the next run.
    QCOMPARE(got.argument.toMap().value("retry").toBool(), false);
}

void tst_SyncReport::eachRunStartsAfresh()
{
    SyncReport report;
    report.start();
    AudioFileItem item;
    item.filePath = "/box/A/1.SMP";
    item.characterId = 1;
    report.refused(item);
    report.refused("/box", "../escape", 1);
    QCOMPARE(report.completed({}, {{1, "Owl"}}, "en").argument.toMap().value("line").toString(),
             QStringLiteral("Owl (2)"));
    // The next run forgets the refusals of the last.
    report.start();
    QVERIFY(report.completed({}, {{1, "Owl"}}, "en").function.isEmpty());
}

QTEST_GUILESS_MAIN(tst_SyncReport)
#include "tst_syncreport.moc"
