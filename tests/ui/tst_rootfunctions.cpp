// The root functions and properties that the native side calls and sets:
// the progress bars, the loader, the layers they show and hide, and the
// texts they pass, which go through qsTr().

#include "tests/ui/MainWindowFixture.h"

#include <QQuickItem>
#include <QTranslator>
#include <QtTest>

namespace {

// Translates every text of the main window's context, so that a test can
// see which texts went through qsTr() there.
class MarkingTranslator : public QTranslator
{
public:
    // Returns the source text wrapped in «» for the "main" context, except the source
    // "untranslated". Otherwise it returns a null QString, which Qt treats as "no translation", so
    // the source text is shown unchanged.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (QByteArray(context) == "main" && QByteArray(sourceText) != "untranslated")
            return QStringLiteral("«%1»").arg(QString::fromUtf8(sourceText));
        return QString();
    }
    // A QTranslator with no catalogue loaded reports itself empty. This one loads none, so it
    // claims content to be consulted like a loaded one.
    bool isEmpty() const override { return false; }
};

} // namespace

// The fixture is inherited privately. The tests reach the window only through its members and the
// helpers visibleOverlays() and madeOverlays().
class TestRootFunctions : public QObject, MainWindowFixture
{
    Q_OBJECT

private slots:
    // QtTest runs init before each test function and each data row, and cleanup after it, so every
    // row starts from a freshly opened window with nothing shown or made.
    void init() { open(); }
    void cleanup() { close(); }

    // Each row pairs a root function with the inner bar it moves and the overlay property it
    // writes. Expected widths are value/100 of the 296-wide track: 33.5 gives 99.16 and 50 gives
    // 148.
    void progressBarsTakeAShareOfTheTrack_data()
    {
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("width");
        QTest::addColumn<QByteArray>("share");
        for (const auto &pair :
             {qMakePair(QByteArray("updateProgressBar"), QString("syncProgressInner")),
              qMakePair(QByteArray("updateSingleFileProgressBar"),
                        QString("currentFileProgressInner"))}) {
            const QByteArray f = pair.first;
            const QByteArray share =
                f == "updateProgressBar" ? QByteArray("progress") : QByteArray("fileProgress");
            // A plain int 0 instead of a float checks that an integer argument also empties the
            // bar.
            QTest::newRow(f + " 0 (integer reset)")
                << f << pair.second << QVariant(0) << 0.0 << share;
            QTest::newRow(f + " 100") << f << pair.second << QVariant(100.0f) << 296.0 << share;
            QTest::newRow(f + " 33.5") << f << pair.second << QVariant(33.5f) << 99.16 << share;
            QTest::newRow(f + " 50") << f << pair.second << QVariant(50.0f) << 148.0 << share;
        }
    }

    // Both bars are first set to 77, so no row can pass by leaving a bar at its starting width; a
    // row expecting 0 or 50 must actually move it.
    void progressBarsTakeAShareOfTheTrack()
    {
        QFETCH(QByteArray, function);
        QFETCH(QString, bar);
        QFETCH(QVariant, value);
        QFETCH(double, width);
        QFETCH(QByteArray, share);
        QVERIFY(h->callRoot("updateProgressBar", {QVariant(77.0f)}));
        QVERIFY(h->callRoot("updateSingleFileProgressBar", {QVariant(77.0f)}));
        // The bar is reached through the overlay property named in the row; its parent is the
        // track whose width is the base of every expected width.
        QQuickItem *inner =
            h->itemById("synchronize")->property(bar.toUtf8()).value<QQuickItem *>();
        QVERIFY(inner);
        QQuickItem *track = inner->parentItem();
        QCOMPARE(track->width(), 296.0);
        QVERIFY(h->callRoot(function.constData(), {value}));
        // A tolerance is used because widths such as 99.16 come out of float arithmetic; on
        // failure the actual width is printed.
        QVERIFY2(qAbs(inner->width() - width) < 1e-6, qPrintable(QString::number(inner->width())));
        // The bar grows from the left edge of the track.
        QCOMPARE(inner->x(), 0.0);
        QCOMPARE(inner->height(), 10.0);
        // The window only sets the overlay's share; the bar follows it, so
        // its binding survives the call.
        QObject *overlay = h->byId("synchronize");
        // Setting the share directly to 25 must move the bar to 74 (25% of 296). This shows the
        // width is bound to the share rather than assigned once by the call.
        QCOMPARE(overlay->property(share.constData()).toDouble(), value.toDouble());
        overlay->setProperty(share.constData(), 25.0);
        QCOMPARE(inner->width(), 74.0);
    }

    // Visibility is not counted: two shows are undone by one hide, and an extra hide keeps it
    // hidden.
    void loaderVisibilityIsAFlag()
    {
        h->callRoot("showLoader");
        h->callRoot("showLoader");
        QQuickItem *loader = h->itemById("loader");
        QVERIFY(loader);
        // The main window's veil, not Qt Quick's Loader type.
        QVERIFY(!loader->inherits("QQuickLoader"));
        QCOMPARE(loader->width(), 1024.0);
        QVERIFY(loader->isVisible());
        h->callRoot("hideLoader");
        QVERIFY(!loader->isVisible());
        h->callRoot("hideLoader");
        QVERIFY(!loader->isVisible());
    }

    // Each row lists calls made in order and the ids expected visible afterwards; the lists are
    // compared whole, order included.
    void rootFunctionsShowAndHide_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("syncStart") << QStringList{"syncStart"} << QStringList{"synchronize"};
        // syncStop undoes syncStart, and closeSuccess on its own leaves nothing visible.
        QTest::newRow("syncStop") << QStringList{"syncStart", "syncStop"} << QStringList{};
        QTest::newRow("closeSuccess") << QStringList{"closeSuccess"} << QStringList{};
        QTest::newRow("internetError")
            << QStringList{"internetError"} << QStringList{"internetErrorFeedback"};
        QTest::newRow("connectDeviceFeedback")
            << QStringList{"connectDeviceFeedback"} << QStringList{"connectDeviceView"};
        // Each show call leaves the overlays shown before it visible.
        QTest::newRow("independent overlays")
            << QStringList{"showLoader", "syncStart", "internetError", "connectDeviceFeedback"}
            << QStringList{"loader", "synchronize", "internetErrorFeedback", "connectDeviceView"};
        QTest::newRow("closeConnectDevice leaves the others")
            << QStringList{"internetError", "connectDeviceFeedback", "closeConnectDevice"}
            << QStringList{"internetErrorFeedback"};
        QTest::newRow("syncStop leaves the others")
            << QStringList{"internetError", "syncStart", "syncStop"}
            << QStringList{"internetErrorFeedback"};
    }

    void rootFunctionsShowAndHide()
    {
        QFETCH(QStringList, calls);
        QFETCH(QStringList, shown);
        // Every call must succeed; a failure names the call that failed.
        for (const QString &call : calls)
            QVERIFY2(h->callRoot(call.toUtf8().constData()), qPrintable(call));
        QCOMPARE(visibleOverlays(), shown);
    }

    // The window makes an overlay the first time a call needs it. A call
    // that only hides one makes nothing; a call that gives one state makes
    // it, hidden, with that state, for the call that shows it.
    void callsBeforeAnOverlayIsMade_data()
    {
        // Hide-only rows leave overlay and property empty, meaning nothing may be made. Other rows
        // name the one overlay the call creates and the state it must hold.
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        for (const char *hide :
             {"syncStop", "closeSuccess", "closeError", "closeConnectDevice", "hideLoader"})
            QTest::newRow(hide) << QByteArray(hide) << QVariantList() << QString() << QByteArray()
                                << QVariant();
        QTest::newRow("updateProgressBar")
            << QByteArray("updateProgressBar") << QVariantList{40.0f} << "synchronize"
            << QByteArray("progress") << QVariant(40.0);
        QTest::newRow("updateSingleFileProgressBar")
            << QByteArray("updateSingleFileProgressBar") << QVariantList{60.0f} << "synchronize"
            << QByteArray("fileProgress") << QVariant(60.0);
        QTest::newRow("setSyncText")
            << QByteArray("setSyncText") << QVariantList{QStringLiteral("Downloading files...")}
            << "synchronize" << QByteArray("messageText")
            << QVariant(QStringLiteral("Downloading files..."));
        QTest::newRow("showCheckingDetail")
            << QByteArray("showCheckingDetail") << QVariantList{3} << "synchronize"
            << QByteArray("checkingTotal") << QVariant(3);
        // The download map's bytes give the overall share: 50 of 200 bytes is 25 percent.
        QTest::newRow("showDownloadDetail")
            << QByteArray("showDownloadDetail")
            << QVariantList{QVariantMap{
                   {"file", 1}, {"files", 2}, {"bytesDone", 50.0}, {"bytesTotal", 200.0}}}
            << "synchronize" << QByteArray("progress") << QVariant(25.0);
        QTest::newRow("showSuccessDetail")
            << QByteArray("showSuccessDetail") << QVariantList{QStringLiteral("Owl (3 files)")}
            << "positiveFeedback" << QByteArray("outcomeText")
            << QVariant(QStringLiteral("Owl (3 files)"));
        QTest::newRow("showErrorDetail")
            << QByteArray("showErrorDetail")
            << QVariantList{QVariantMap{{"line", QStringLiteral("Owl (1)")}, {"retry", true}}}
            << "negativeFeedback" << QByteArray("retryOffered") << QVariant(true);
    }

    // The call must make at most the named overlay, show none, and store the state. It must also
    // raise no QML warning, since it is the first use of an overlay that did not exist before.
    void callsBeforeAnOverlayIsMade()
    {
        QFETCH(QByteArray, function);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, overlay);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QCOMPARE(madeOverlays(), QStringList());
        QVERIFY(h->callRoot(function.constData(), arguments));
        QCOMPARE(madeOverlays(), overlay.isEmpty() ? QStringList() : QStringList{overlay});
        QCOMPARE(visibleOverlays(), QStringList());
        if (!overlay.isEmpty())
            QCOMPARE(h->byId(overlay)->property(property.constData()), value);
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    // Text passed before syncStart is replaced by the verifying text; the title stays the fixed
    // one.
    void syncStartShowsTheVerifyingText()
    {
        h->callRoot("setSyncText", {QStringLiteral("Downloading files...")});
        h->callRoot("syncStart");
        QObject *sync = h->byId("synchronize");
        QCOMPARE(sync->property("message").value<QObject *>()->property("text").toString(),
                 QStringLiteral("Verifying local files"));
        QCOMPARE(sync->property("titleText").toString(), QStringLiteral("Synchronize in progress"));
    }

    // Integer 100 fills both bars, so a zero width afterwards can only come from syncStart.
    void syncStartEmptiesBothBars()
    {
        // Where the previous run left them: both full.
        h->callRoot("updateProgressBar", {100});
        h->callRoot("updateSingleFileProgressBar", {100});
        h->callRoot("syncStart");
        QObject *sync = h->byId("synchronize");
        for (const char *bar : {"syncProgressInner", "currentFileProgressInner"})
            QCOMPARE(sync->property(bar).value<QObject *>()->property("width").toReal(), 0.0);
    }

    // A null title marks functions that take only a message. Texts sent as "untranslated" get no
    // translation from MarkingTranslator and must appear as sent, while the others appear wrapped
    // in «».
    void textsFromTheNativeSideGoThroughQsTr_data()
    {
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("shownMessage");
        QTest::newRow("success") << QByteArray("success") << "positiveFeedback"
                                 << "Synchronization complete"
                                 << "No more operations required"
                                 << "«Synchronization complete»"
                                 << "«No more operations required»";
        QTest::newRow("error") << QByteArray("error") << "negativeFeedback"
                               << "Error"
                               << "Synchronization interrupted"
                               << "«Error»"
                               << "«Synchronization interrupted»";
        QTest::newRow("error without translation") << QByteArray("error") << "negativeFeedback"
                                                   << "untranslated"
                                                   << "Please verify custom code"
                                                   << "untranslated"
                                                   << "«Please verify custom code»";
        QTest::newRow("setSyncText")
            << QByteArray("setSyncText") << "synchronize" << QString() << "Downloading files..."
            << "Synchronize in progress"
            << "«Downloading files...»";
        QTest::newRow("setSyncText without translation")
            << QByteArray("setSyncText") << "synchronize" << QString() << "untranslated"
            << "Synchronize in progress"
            << "untranslated";
    }

    void textsFromTheNativeSideGoThroughQsTr()
    {
        QFETCH(QByteArray, function);
        QFETCH(QString, overlay);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, shownTitle);
        QFETCH(QString, shownMessage);

        // installTranslator keeps only a pointer, so this local translator must be removed before
        // it goes out of scope at the end of the test.
        MarkingTranslator marking;
        QCoreApplication::installTranslator(&marking);
        // isNull, not isEmpty, separates the one-argument rows (QString()) from those passing a
        // title.
        if (title.isNull())
            QVERIFY(h->callRoot(function.constData(), {message}));
        else
            QVERIFY(h->callRoot(function.constData(), {title, message}));
        QCoreApplication::removeTranslator(&marking);

        QObject *o = h->byId(overlay);
        // The static title of the progress overlay is left alone: only the
        // passed texts are translated at the time of the call.
        if (!title.isNull()) {
            QCOMPARE(o->property("titleText").toString(), shownTitle);
            // Only success and error show their overlay here; setSyncText rows check just the
            // message.
            QVERIFY(o->property("visible").toBool());
        }
        QCOMPARE(o->property("messageText").toString(), shownMessage);
    }
};

// QTEST_MAIN creates the application and runs the private slots. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestRootFunctions)
#include "tst_rootfunctions.moc"
