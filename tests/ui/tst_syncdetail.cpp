// The detail line under the synchronisation screen's message, through the
// window's functions, in English and in Greek.
#include "tests/support/GreekCatalogue.h"
#include "tests/ui/MainWindowHarness.h"

#include <QTranslator>
#include <QtTest>

#include <memory>

// Each test builds its own window through start() in the language it needs, then drives it through
// root functions and reads the synchronize and feedback overlays.
class tst_SyncDetail : public QObject
{
    Q_OBJECT
private slots:
    void line_data();
    void line();
    void noteGoesWithTheRun();
    void outcomeLine_data();
    void outcomeLine();

private:
    void start(const QString &language);
    QString detailText() const;
    bool noteVisible() const;

    // Kept as a member so that it outlives the harness for as long as it is installed; start()
    // removes it before each new window.
    QTranslator greek;
    std::unique_ptr<MainWindowHarness> h;
};

// Any Greek translator from an earlier test is removed first; for "en" none is installed again.
// The catalogue is loaded only for "el", and its path is printed if loading fails.
void tst_SyncDetail::start(const QString &language)
{
    QCoreApplication::removeTranslator(&greek);
    if (language == "el") {
        QVERIFY2(GreekCatalogue::load(&greek), qPrintable(GreekCatalogue::path()));
        QCoreApplication::installTranslator(&greek);
    }
    // Assigning a new harness destroys the previous window before the next checks.
    h = std::make_unique<MainWindowHarness>();
    QVERIFY(h->load());
    // Retranslating after load makes qsTr bindings pick up the translator installed above.
    h->engine().retranslate();
    h->root()->setProperty("selectedLanguage", language);
    // syncStart makes and shows the synchronize overlay, which detailText() and noteVisible()
    // read.
    QVERIFY(h->callRoot("syncStart"));
}

// The "<no detail>" marker makes a missing detail item fail a comparison with an empty string
// instead of passing it.
QString tst_SyncDetail::detailText() const
{
    QObject *detail = h->byId("synchronize")->property("detail").value<QObject *>();
    return detail ? detail->property("text").toString() : QStringLiteral("<no detail>");
}

// False both when the note item is missing and when it is hidden.
bool tst_SyncDetail::noteVisible() const
{
    QObject *note = h->byId("synchronize")->property("note").value<QObject *>();
    return note && note->property("visible").toBool();
}

void tst_SyncDetail::line_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariant>("argument");
    // The verification bar's share, in percent (-1: not set).
    QTest::addColumn<double>("share");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("note");
    // The overall bar afterwards (-1: not checked).
    QTest::addColumn<double>("progress");

    // Builds the map showDownloadDetail takes. An empty name leaves the "name" key out entirely
    // instead of setting it to "".
    auto numbers = [](const QString &name, int file, int files, double done, double total,
                      const QString &left) {
        QVariantMap m{{"file", file},
                      {"files", files},
                      {"bytesDone", done},
                      {"bytesTotal", total},
                      {"timeLeft", left}};
        if (!name.isEmpty())
            m.insert("name", name);
        return QVariant(m);
    };

    // The checked count follows the bar's share, not the argument: 40% of 300 gives 120. The
    // one-file row gives 0 of 1 in the singular.
    QTest::newRow("en: checking") << "en"
                                  << "showCheckingDetail" << QVariant(300) << 40.0
                                  << "Checking the box: 120 of 300 files" << false << -1.0;
    QTest::newRow("en: checking one file") << "en"
                                           << "showCheckingDetail" << QVariant(1) << 0.0
                                           << "Checking the box: 0 of 1 file" << false << -1.0;
    // 50% of 1200 gives 600, and English groups thousands with a comma; the Greek rows group them
    // with a period.
    QTest::newRow("en: checking, thousands")
        << "en"
        << "showCheckingDetail" << QVariant(1200) << 50.0 << "Checking the box: 600 of 1,200 files"
        << false << -1.0;
    QTest::newRow("el: checking, thousands")
        << "el"
        << "showCheckingDetail" << QVariant(1200) << 100.0
        << QString::fromUtf8("Έλεγχος του κουτιού: 1.200 από 1.200 αρχεία") << false << -1.0;
    QTest::newRow("el: checking one file")
        << "el"
        << "showCheckingDetail" << QVariant(1) << 100.0
        << QString::fromUtf8("Έλεγχος του κουτιού: 1 από 1 αρχείο") << false << -1.0;
    // Bytes show in units of 10^6: 120e6 of 450e6 reads "120 of 450 MB". The overall bar becomes
    // 100×120/450, about 26.67.
    QTest::newRow("en: download") << "en"
                                  << "showDownloadDetail"
                                  << numbers("Owl", 3, 11, 120e6, 450e6, "about 2 min") << -1.0
                                  << QString::fromUtf8(
                                         "Owl · file 3 of 11 · 120 of 450 MB · about 2 min left")
                                  << true << 100.0 * 120 / 450;
    // No name where the file cannot be tied to a character; no time left
    // before the estimate shows; one decimal below ten megabytes.
    QTest::newRow("en: download, small, no name")
        << "en"
        << "showDownloadDetail" << numbers("", 1, 2, 2.5e6, 7.3e6, "") << -1.0
        << QString::fromUtf8("file 1 of 2 · 2.5 of 7.3 MB") << true << 100.0 * 2.5 / 7.3;
    // The Greek row writes the decimals with a comma, as 2,5 and 7,3.
    QTest::newRow("el: download, small, no name")
        << "el"
        << "showDownloadDetail" << numbers("", 1, 2, 2.5e6, 7.3e6, "") << -1.0
        << QString::fromUtf8("αρχείο 1 από 2 · 2,5 από 7,3 MB") << true << -1.0;
    QTest::newRow("el: download")
        << "el"
        << "showDownloadDetail"
        << numbers(QString::fromUtf8("Κουκουβάγια"), 3, 11, 1200e6, 4500e6,
                   QString::fromUtf8("περίπου 2 λεπ."))
        << -1.0
        << QString::fromUtf8(
               "Κουκουβάγια · αρχείο 3 από 11 · 1.200 από 4.500 MB · απομένουν περίπου 2 λεπ.")
        << true << -1.0;
    // Between two tries of a file: why and how long, in place of the bytes.
    auto waiting = [&numbers](const QString &name, int file, int files, int in,
                              const QString &reason) {
        // The map is taken back out of the QVariant so the retry keys can be added. The expected
        // lines then show the reason and seconds in place of the bytes and time left.
        QVariantMap m = numbers(name, file, files, 120e6, 450e6, "about 2 min").toMap();
        m.insert("retryIn", in);
        m.insert("retryReason", reason);
        return QVariant(m);
    };
    QTest::newRow("en: connection lost")
        << "en"
        << "showDownloadDetail" << waiting("Owl", 3, 11, 3, "connection") << -1.0
        << QString::fromUtf8("Owl · file 3 of 11 · connection lost, trying again in 3 s") << true
        << -1.0;
    QTest::newRow("en: service busy, no name")
        << "en"
        << "showDownloadDetail" << waiting("", 1, 2, 12, "service") << -1.0
        << QString::fromUtf8("file 1 of 2 · the service is busy, trying again in 12 s") << true
        << -1.0;
    QTest::newRow("el: connection lost")
        << "el"
        << "showDownloadDetail" << waiting(QString::fromUtf8("Κουκουβάγια"), 3, 11, 3, "connection")
        << -1.0
        << QString::fromUtf8(
               "Κουκουβάγια · αρχείο 3 από 11 · η σύνδεση χάθηκε, νέα προσπάθεια σε 3 δευτ.")
        << true << -1.0;
    QTest::newRow("el: service busy")
        << "el"
        << "showDownloadDetail" << waiting("", 1, 2, 9, "service") << -1.0
        << QString::fromUtf8(
               "αρχείο 1 από 2 · η υπηρεσία είναι απασχολημένη, νέα προσπάθεια σε 9 δευτ.")
        << true << -1.0;
}

void tst_SyncDetail::line()
{
    QFETCH(QString, language);
    QFETCH(QString, function);
    QFETCH(QVariant, argument);
    QFETCH(double, share);
    QFETCH(QString, text);
    QFETCH(bool, note);
    QFETCH(double, progress);

    start(language);
    // The line starts empty right after syncStart, before any detail call.
    QCOMPARE(detailText(), QString());
    QVERIFY(h->callRoot(function.toUtf8().constData(), {argument}));
    // The share is set after the detail call, so the checking line must follow later bar updates;
    // it is sent as a float like the other progress calls.
    if (share >= 0)
        QVERIFY(h->callRoot("updateProgressBar", {QVariant(float(share))}));
    QCOMPARE(detailText(), text);
    QCOMPARE(noteVisible(), note);
    // The overall progress is checked within 0.01, since values such as 100×120/450 are not exact.
    if (progress >= 0)
        QVERIFY(qAbs(h->byId("synchronize")->property("progress").toDouble() - progress) < 0.01);
    QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
}

// The note shows with a download line, goes with syncStop, and a new syncStart brings back neither
// the line nor the note.
void tst_SyncDetail::noteGoesWithTheRun()
{
    start("en");
    QVERIFY(h->callRoot("showDownloadDetail",
                        {QVariantMap{{"file", 1},
                                     {"files", 1},
                                     {"bytesDone", 0.0},
                                     {"bytesTotal", 1e6},
                                     {"timeLeft", ""}}}));
    QVERIFY(noteVisible());
    QVERIFY(h->callRoot("syncStop"));
    QVERIFY(!noteVisible());
    // The next run starts without the last one's line.
    QVERIFY(h->callRoot("syncStart"));
    QCOMPARE(detailText(), QString());
    QVERIFY(!noteVisible());
}

// The line under the closing message comes after the message, and the next
// message starts without it.
void tst_SyncDetail::outcomeLine_data()
{
    // screen is the overlay id; line is the expected outcome text; retry is whether "Try again"
    // must be visible.
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("retry");

    QTest::newRow("copied") << "positiveFeedback"
                            << "showSuccessDetail"
                            << QVariant(QString::fromUtf8("3 characters · 11 files"))
                            << QString::fromUtf8("3 characters · 11 files") << false;
    QTest::newRow("not copied, try again")
        << "negativeFeedback"
        << "showErrorDetail" << QVariant(QVariantMap{{"line", "Owl (2), Fox (1)"}, {"retry", true}})
        << "Owl (2), Fox (1)" << true;
    // Nothing tied to a character: no line, still "Try again".
    QTest::newRow("not copied, no names")
        << "negativeFeedback"
        << "showErrorDetail" << QVariant(QVariantMap{{"line", ""}, {"retry", true}}) << "" << true;
    QTest::newRow("interrupted") << "negativeFeedback"
                                 << "showErrorDetail"
                                 << QVariant(QVariantMap{{"line", "5 of 11 files were copied"},
                                                         {"retry", false}})
                                 << "5 of 11 files were copied" << false;
}

// The success or error overlay is shown first with placeholder title and message. The detail call
// must then set the outcome line, and the next show must clear it again.
void tst_SyncDetail::outcomeLine()
{
    QFETCH(QString, screen);
    QFETCH(QString, function);
    QFETCH(QVariant, argument);
    QFETCH(QString, line);
    QFETCH(bool, retry);

    start("en");
    const bool success = screen == "positiveFeedback";
    // The same call is used again at the end to show the next message.
    const char *show = success ? "success" : "error";
    QVERIFY(h->callRoot(show, {QStringLiteral("T"), QStringLiteral("M")}));
    QObject *overlay = h->byId(screen);
    // Both lambdas re-read the overlay's properties at each check instead of keeping the items.
    auto outcome = [overlay] { return overlay->property("outcome").value<QQuickItem *>(); };
    auto retryButton = [overlay] {
        QQuickItem *button = overlay->property("retryButton").value<QQuickItem *>();
        return button && button->isVisible();
    };
    QVERIFY(!outcome()->isVisible());
    QVERIFY(h->callRoot(function.toUtf8().constData(), {argument}));
    QCOMPARE(outcome()->property("text").toString(), line);
    // An empty line hides the outcome item rather than leaving a blank line visible.
    QCOMPARE(outcome()->isVisible(), !line.isEmpty());
    QCOMPARE(retryButton(), retry);
    if (retry) {
        // "Try again" keeps the panel's margin (its corner radius) below it,
        // clear of the line above.
        QQuickItem *panel = overlay->property("rectangle").value<QQuickItem *>();
        QQuickItem *button = overlay->property("retryButton").value<QQuickItem *>();
        auto inPanel = [panel](QQuickItem *item) {
            // Maps the item's own rectangle into the panel's coordinates, so the button and the
            // outcome line are compared in one space.
            return item->mapRectToItem(panel, QRectF(0, 0, item->width(), item->height()));
        };
        const QRectF at = inPanel(button);
        // The gap between the button's bottom and the panel's bottom must be at least the panel's
        // radius; the actual gap is printed on failure.
        QVERIFY2(panel->height() - at.bottom() >= panel->property("radius").toDouble(),
                 qPrintable(QString::number(panel->height() - at.bottom())));
        QVERIFY(!at.intersects(inPanel(outcome())));
    }
    // The message of another run, or of anything else, comes without them.
    QVERIFY(h->callRoot(show, {QStringLiteral("T"), QStringLiteral("M")}));
    QCOMPARE(outcome()->property("text").toString(), QString());
    QVERIFY(!outcome()->isVisible());
    QVERIFY(!retryButton());
    QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
}

// QTEST_MAIN creates the application and runs the private slots. The moc include is needed for the
// Q_OBJECT class declared here.
QTEST_MAIN(tst_SyncDetail)
#include "tst_syncdetail.moc"
