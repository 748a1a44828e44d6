// The main window's contract with the native side: root properties and
// functions, the stacking of the screens, the overlays' buttons and the
// scrolling canvas.

#include "tests/ui/MainWindowHarness.h"

#include <QJSValue>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTranslator>
#include <QWheelEvent>
#include <QtQml>
#include <QtTest>

namespace {

// Translates every text of the main window's context, so that a test can
// see which texts went through qsTr() there.
class MarkingTranslator : public QTranslator
{
public:
    // Returns the source text wrapped in guillemets, but only for the "main" context and never for
    // the marker text "untranslated". Any other text gets a null string, and QCoreApplication then
    // falls back to the source text. So "Error" passed through qsTr() in "main" shows as
    // "«Error»", while "untranslated" or a text from another context shows unchanged.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (QByteArray(context) == "main" && QByteArray(sourceText) != "untranslated")
            return QStringLiteral("«%1»").arg(QString::fromUtf8(sourceText));
        return QString();
    }
    // A QTranslator with no loaded catalogue counts as empty by default; this one has no file, so
    // it reports content to take part in translation.
    bool isEmpty() const override { return false; }
};

// The six overlay ids in the order the canvas must stack them, bottom to top:
// stackingOrderOfTheCanvas compares against this order, laterOverlaysAreDrawnAbove relies on it,
// and visibleOverlays reports in it.
const QStringList overlayIds = {
    QStringLiteral("loader"),
    QStringLiteral("synchronize"),
    QStringLiteral("positiveFeedback"),
    QStringLiteral("negativeFeedback"),
    QStringLiteral("internetErrorFeedback"),
    QStringLiteral("connectDeviceView"),
};

} // namespace

// Each test slot gets a freshly loaded window from init() and loses it in cleanup(), so overlay
// visibility, stack depth and logged native calls never carry over from one test to the next.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowHarness> h;

    // Lists the visible overlays in overlayIds order, not in the order they were shown. Expected
    // lists must follow that order: showing the loader last still puts "loader" first.
    QStringList visibleOverlays() const
    {
        // Stays empty when no overlay is visible, which tests compare with an empty QStringList.
        QStringList shown;
        for (const QString &id : overlayIds)
            if (h->itemById(id)->isVisible())
                shown.append(id);
        // For example, after syncStart alone the result is {"synchronize"}.
        return shown;
    }

    // Calls a root function that shows a layer; the two feedback screens
    // take a title and a message.
    bool showLayer(const QString &function)
    {
        // The byte array must outlive the call, because only its constData() pointer is handed to
        // callRoot.
        const QByteArray name = function.toUtf8();
        // The two feedback screens get the fixed texts "T" and "M"; every other root function is
        // called without arguments.
        if (function == "success" || function == "error")
            return h->callRoot(name.constData(), {QStringLiteral("T"), QStringLiteral("M")});
        return h->callRoot(name.constData());
    }

private slots:
    // A new harness per test means each test starts on the splash page with every overlay hidden;
    // if loading fails, QVERIFY ends that test at once.
    void init()
    {
        h = std::make_unique<MainWindowHarness>();
        QVERIFY(h->load());
    }

    // Destroying the harness after each slot tears down the window, so the next init() builds a
    // new one.
    void cleanup() { h.reset(); }

    // Warnings are checked twice: once right after load, and again after home is pushed and each
    // overlay has been shown. A warning raised by any of those layers fails the test.
    void loadsWithoutAnyWarning()
    {
        // Also covers every image and font source, and the fact that no
        // binding created with the window reads the six native objects
        // (they are published only after the window exists).
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
        // showHomepage is checked, so the later calls run on the home page and not over the
        // splash.
        QVERIFY(h->showHomepage());
        h->callRoot("syncStart");
        h->callRoot("internetError");
        h->callRoot("connectDeviceFeedback");
        h->callRoot("showLoader");
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    // Reads the process's own Linux memory map after the home page is up, so the plugins loaded
    // for it are already mapped.
    void loadsNothingOfTheOtherQt()
    {
        // The QML modules are plugins loaded at run time, out of the linker's
        // sight: none of them, nor a library they pull in, may belong to the
        // other Qt.
        QVERIFY(h->showHomepage());
        // Opening it fails outside Linux, where /proc/self/maps does not exist, and then the test
        // fails.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        // Group 1 takes the major version from a library file name, group 2 from a directory such
        // as /qt5/. For example, ".../libQt5Quick.so.5" gives "5".
        const QRegularExpression qt(QStringLiteral("/libQt(\\d+)[^/]*$|/qt(\\d+)/"));
        QStringList foreign;
        int own = 0;
        // Each line of the map is one mapping, and its last space-separated field is the mapped
        // file's path.
        for (const QString &line : QString::fromUtf8(maps.readAll()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = qt.match(line);
            if (!m.hasMatch())
                continue;
            // Only one of the two alternatives can match, so whichever group is non-empty holds
            // the major version.
            const QString major = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            // A mapping of this build's own Qt only counts; every other major version is collected
            // once per path.
            if (major.toInt() == QT_VERSION_MAJOR)
                ++own;
            else if (!foreign.contains(line.section(QLatin1Char(' '), -1)))
                foreign.append(line.section(QLatin1Char(' '), -1));
        }
        // At least one own library must match, or an empty foreign list would only mean the
        // pattern found nothing.
        QVERIFY(own > 0);
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(QLatin1Char('\n'))));
    }

    // Each branch compares with the name the plain style has on that Qt major version.
    void controlsTakeThePlainStyle()
    {
        // The embedded configuration's style: the same plain one on both Qt
        // versions (Qt 6 renamed it), not the platform's.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        QCOMPARE(QQuickStyle::name(), QStringLiteral("Basic"));
#else
        QCOMPARE(QQuickStyle::name(), QStringLiteral("Default"));
#endif
    }

    // Rows name a root property and its expected value; initialState compares them as text, so the
    // numbers 1024 and 768 match whatever numeric type the property has.
    void initialState_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("homepagePushed") << "homepagePushed" << QVariant(false);
        QTest::newRow("selectedLanguage") << "selectedLanguage" << QVariant("en");
        QTest::newRow("joker_id") << "joker_id" << QVariant("");
        QTest::newRow("joker_title") << "joker_title" << QVariant("");
        QTest::newRow("joker_image") << "joker_image" << QVariant("images/loading.png");
        QTest::newRow("santaTitle") << "santaTitle" << QVariant("images/vad-areri.png");
        QTest::newRow("myStoriesTitle") << "myStoriesTitle" << QVariant("images/my-stories.png");
        QTest::newRow("joker_loaded") << "joker_loaded" << QVariant(false);
        QTest::newRow("title") << "title" << QVariant("Fablemoor");
        QTest::newRow("width") << "width" << QVariant(1024);
        QTest::newRow("height") << "height" << QVariant(768);
        QTest::newRow("maximumWidth") << "maximumWidth" << QVariant(1024);
        QTest::newRow("maximumHeight") << "maximumHeight" << QVariant(768);
    }

    // Looks up each property by name on the root object and compares it with the row's value.
    void initialState()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        const QVariant actual = h->root()->property(name.toUtf8().constData());
        // An invalid QVariant means the root has no property by that name, which is reported by
        // name instead of as a value mismatch.
        QVERIFY2(actual.isValid(), qPrintable(name + " is not a property of the root"));
        QCOMPARE(actual.toString(), value.toString());
        // Comparing as text alone would let the string "false" pass for the bool false, so the two
        // values must also agree on being a bool.
        QCOMPARE(actual.userType() == QMetaType::Bool, value.userType() == QMetaType::Bool);
    }

    // The window's declared property types decide the stored values, and undeclared names must not
    // touch any overlay or raise a warning.
    void bridgeValuesTakeTheDeclaredTypes()
    {
        // The custom character's id arrives as a number and is kept as text;
        // names the window does not declare are simply set on it.
        QVERIFY(h->root()->setProperty("joker_id", QVariant(4711)));
        // The number 4711 is stored as a QString "4711", because the declared type converts it on
        // assignment.
        QCOMPARE(h->root()->property("joker_id").userType(), int(QMetaType::QString));
        QCOMPARE(h->root()->property("joker_id").toString(), QStringLiteral("4711"));
        // QObject::setProperty adds a dynamic property for a name the object does not declare, so
        // these calls neither fail the test nor reach QML bindings.
        h->root()->setProperty("availableSpace", QVariant(qint64(123456789)));
        h->root()->setProperty("verifyInProgress", true);
        QCOMPARE(visibleOverlays(), QStringList());
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    // Before any timer or call, the stack holds only the splash page, drawn at z 2, with every
    // overlay hidden.
    void startsWithSplashAndEverythingHidden()
    {
        // h->byId and h->itemById are used for the same ids in this file; byId serves where a
        // QObject is enough.
        QObject *stack = h->byId("stackView");
        QCOMPARE(stack->property("depth").toInt(), 1);
        QQuickItem *splash = h->currentPage();
        QVERIFY(splash);
        QCOMPARE(splash->z(), 2.0);
        // QML types get generated class names with a suffix after an underscore, so only the part
        // before the first "_" is compared.
        QCOMPARE(QString(splash->metaObject()->className()).section('_', 0, 0),
                 QStringLiteral("Splashscreen"));
        QCOMPARE(visibleOverlays(), QStringList());
        // The window font's family must be the one the condensed font loader reports.
        QCOMPARE(h->root()->property("font").value<QFont>().family(),
                 h->byId("orvaCondPro")->property("name").toString());
    }

    void windowFontsLoad_data()
    {
        QTest::addColumn<QString>("loader");
        QTest::newRow("script") << "orvaScriptPro";
        QTest::newRow("condensed") << "orvaCondPro";
        QTest::newRow("regular") << "orvaPro";
    }

    // Each font loader must finish loading and report a non-empty family name.
    void windowFontsLoad()
    {
        QFETCH(QString, loader);
        QObject *fontLoader = h->byId(loader);
        QVERIFY(fontLoader);
        // QTRY_COMPARE polls, because a font may still be loading when the window is first shown.
        QTRY_COMPARE(fontLoader->property("status").toInt(), 1 /* FontLoader.Ready */);
        QVERIFY(!fontLoader->property("name").toString().isEmpty());
    }

    // The start timer is found by its class name among all the root's descendants; if there were
    // several, the last one found would be used.
    void startTimerPushesHomeOnce()
    {
        QObject *timer = nullptr;
        for (QObject *child : h->root()->findChildren<QObject *>())
            if (QByteArray(child->metaObject()->className()) == "QQmlTimer")
                timer = child;
        QVERIFY(timer);
        // A single five-second shot that is already running when the window appears.
        QCOMPARE(timer->property("interval").toInt(), 5000);
        QVERIFY(timer->property("running").toBool());
        QVERIFY(!timer->property("repeat").toBool());

        QObject *stack = h->byId("stackView");
        // The timer's own signal, fired now rather than in five seconds.
        QVERIFY(QMetaObject::invokeMethod(timer, "triggered"));
        // The push animates, so depth and current page are checked only once the stack is no
        // longer busy.
        QTRY_VERIFY(!stack->property("busy").toBool());
        QCOMPARE(stack->property("depth").toInt(), 2);
        QVERIFY(h->root()->property("homepagePushed").toBool());
        QQuickItem *home = h->currentPage();
        QCOMPARE(QString(home->metaObject()->className()).section('_', 0, 0),
                 QStringLiteral("Home"));

        // Any later call, from the timer or the bridge, leaves the stack.
        h->callRoot("showHomepage");
        QVERIFY(QMetaObject::invokeMethod(timer, "triggered"));
        QCOMPARE(stack->property("depth").toInt(), 2);
        QCOMPARE(h->currentPage(), home);
    }

    void pushCrossFadesInTwoHundredMilliseconds_data()
    {
        QTest::addColumn<QString>("transition");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("pushEnter") << "pushEnter" << 0.0 << 1.0;
        QTest::newRow("pushExit") << "pushExit" << 1.0 << 0.0;
        QTest::newRow("popEnter") << "popEnter" << 0.0 << 1.0;
        QTest::newRow("popExit") << "popExit" << 1.0 << 0.0;
    }

    // Each of the stack's four transitions must hold exactly one property animation on opacity,
    // 200 ms long, fading in for entering pages and out for leaving ones.
    void pushCrossFadesInTwoHundredMilliseconds()
    {
        QFETCH(QString, transition);
        QFETCH(double, from);
        QFETCH(double, to);
        // The transition is read from the StackView property of the same name, such as
        // "pushEnter".
        QObject *t = h->byId("stackView")->property(transition.toUtf8()).value<QObject *>();
        QVERIFY(t);
        // The animations are created when the transition first runs.
        qmlExecuteDeferred(t);
        QQmlListReference animations(t, "animations");
        QCOMPARE(animations.count(), 1);
        QObject *animation = animations.at(0);
        QVERIFY2(animation, "no property animation in the transition");
        // The class name tells a PropertyAnimation apart from, say, a NumberAnimation that could
        // also animate opacity.
        QVERIFY(QByteArray(animation->metaObject()->className()) == "QQuickPropertyAnimation");
        QCOMPARE(animation->property("property").toString(), QStringLiteral("opacity"));
        QCOMPARE(animation->property("duration").toInt(), 200);
        QCOMPARE(animation->property("from").toDouble(), from);
        QCOMPARE(animation->property("to").toDouble(), to);
    }

    // Checks the cross-fade in mid-flight and again after it ends, right after the push call
    // returns.
    void homeFadesInOverTheSplash()
    {
        QObject *stack = h->byId("stackView");
        QQuickItem *splash = h->currentPage();
        // The spy proves the splash's opacity really animated, rather than merely ending at 0.
        QSignalSpy splashFading(splash, &QQuickItem::opacityChanged);
        QVERIFY(h->callRoot("showHomepage"));
        QQuickItem *home = h->currentPage();
        QVERIFY(home != splash);
        // The fade starts from the transitions' "from" values...
        QCOMPARE(home->opacity(), 0.0);
        QCOMPARE(splash->opacity(), 1.0);
        // Busy right after the call shows the transition is still running when the start values
        // are read.
        QVERIFY(stack->property("busy").toBool());
        // ...with the splash page drawn above the home page meanwhile...
        QVERIFY(splash->z() > home->z());
        // Waits for the end of the 200 ms transitions before reading the final opacities.
        QTRY_VERIFY(!stack->property("busy").toBool());
        // ...and ends with the home page shown and the splash faded out,
        // still on the stack beneath it.
        QCOMPARE(home->opacity(), 1.0);
        QVERIFY(splashFading.count() > 0);
        QCOMPARE(splash->opacity(), 0.0);
        // The splash page is faded but not popped, so the depth stays 2.
        QCOMPARE(stack->property("depth").toInt(), 2);
    }

    // The track is 296 px wide, so a bar's width is value / 100 × 296: 100 gives 296, 50 gives
    // 148, 33.5 gives 99.16, and 0 gives 0.
    void progressBarsTakeAShareOfTheTrack_data()
    {
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("width");
        QTest::addColumn<QByteArray>("share");
        // The same four rows are built for both functions, each paired with its inner bar and the
        // overlay property that holds its share.
        for (const auto &pair :
             {qMakePair(QByteArray("updateProgressBar"), QString("syncProgressInner")),
              qMakePair(QByteArray("updateSingleFileProgressBar"),
                        QString("currentFileProgressInner"))}) {
            const QByteArray f = pair.first;
            const QByteArray share =
                f == "updateProgressBar" ? QByteArray("progress") : QByteArray("fileProgress");
            // The zero row passes an int rather than a float, to cover a reset sent as an integer.
            QTest::newRow(f + " 0 (integer reset)")
                << f << pair.second << QVariant(0) << 0.0 << share;
            QTest::newRow(f + " 100") << f << pair.second << QVariant(100.0f) << 296.0 << share;
            QTest::newRow(f + " 33.5") << f << pair.second << QVariant(33.5f) << 99.16 << share;
            QTest::newRow(f + " 50") << f << pair.second << QVariant(50.0f) << 148.0 << share;
        }
    }

    // Sets a bar through the root function, then checks its geometry and that its width stays
    // bound to the overlay's share.
    void progressBarsTakeAShareOfTheTrack()
    {
        QFETCH(QByteArray, function);
        QFETCH(QString, bar);
        QFETCH(QVariant, value);
        QFETCH(double, width);
        QFETCH(QByteArray, share);
        // The inner bar is exported as a property of the progress overlay; its parent item is the
        // track it fills.
        QQuickItem *inner =
            h->itemById("synchronize")->property(bar.toUtf8()).value<QQuickItem *>();
        QVERIFY(inner);
        QQuickItem *track = inner->parentItem();
        QCOMPARE(track->width(), 296.0);
        // Both bars start at 77, so a row that sets one bar to 0 or 100 shows a visible change,
        // while the other bar is left at 77.
        QVERIFY(h->callRoot("updateProgressBar", {QVariant(77.0f)}));
        QVERIFY(h->callRoot("updateSingleFileProgressBar", {QVariant(77.0f)}));
        QVERIFY(h->callRoot(function.constData(), {value}));
        // A tolerance is used because 33.5 × 2.96 in floating point need not equal 99.16 exactly.
        QVERIFY2(qAbs(inner->width() - width) < 1e-6, qPrintable(QString::number(inner->width())));
        // The bar grows from the left edge of the track.
        QCOMPARE(inner->x(), 0.0);
        QCOMPARE(inner->height(), 10.0);
        // The window only sets the overlay's share; the bar follows it, so
        // its binding survives the call.
        QObject *overlay = h->byId("synchronize");
        // The root function stores the raw percentage on the overlay, and the bar's width is
        // derived from it.
        QCOMPARE(overlay->property(share.constData()).toDouble(), value.toDouble());
        // Setting the share directly, without the root function, still moves the bar: 25 % of 296
        // is 74, so the binding was not replaced by a fixed width.
        overlay->setProperty(share.constData(), 25.0);
        QCOMPARE(inner->width(), 74.0);
    }

    // The loader veil has no show counter: two showLoader calls are undone by one hideLoader, and
    // an extra hideLoader leaves it hidden.
    void loaderVisibilityIsAFlag()
    {
        QQuickItem *loader = h->itemById("loader");
        // The main window's veil, not Qt Quick's Loader type.
        QVERIFY(!loader->inherits("QQuickLoader"));
        // The veil spans the whole 1024 px canvas width.
        QCOMPARE(loader->width(), 1024.0);
        h->callRoot("showLoader");
        h->callRoot("showLoader");
        QVERIFY(loader->isVisible());
        h->callRoot("hideLoader");
        QVERIFY(!loader->isVisible());
        h->callRoot("hideLoader");
        QVERIFY(!loader->isVisible());
    }

    // Each row runs its calls in order and lists the overlays expected to be visible afterwards,
    // in overlayIds order.
    void rootFunctionsShowAndHide_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("syncStart") << QStringList{"syncStart"} << QStringList{"synchronize"};
        QTest::newRow("syncStop") << QStringList{"syncStart", "syncStop"} << QStringList{};
        // closeSuccess on a window with no success screen shown must leave every overlay hidden.
        QTest::newRow("closeSuccess") << QStringList{"closeSuccess"} << QStringList{};
        QTest::newRow("internetError")
            << QStringList{"internetError"} << QStringList{"internetErrorFeedback"};
        QTest::newRow("connectDeviceFeedback")
            << QStringList{"connectDeviceFeedback"} << QStringList{"connectDeviceView"};
        QTest::newRow("independent overlays")
            << QStringList{"showLoader", "syncStart", "internetError", "connectDeviceFeedback"}
            << QStringList{"loader", "synchronize", "internetErrorFeedback", "connectDeviceView"};
        // Closing one overlay hides only that overlay; the internet error screen stays up.
        QTest::newRow("closeConnectDevice leaves the others")
            << QStringList{"internetError", "connectDeviceFeedback", "closeConnectDevice"}
            << QStringList{"internetErrorFeedback"};
        QTest::newRow("syncStop leaves the others")
            << QStringList{"internetError", "syncStart", "syncStop"}
            << QStringList{"internetErrorFeedback"};
    }

    // Any failing call is reported by name through QVERIFY2; the visible overlays are compared
    // only after all calls have run.
    void rootFunctionsShowAndHide()
    {
        QFETCH(QStringList, calls);
        QFETCH(QStringList, shown);
        for (const QString &call : calls)
            QVERIFY2(h->callRoot(call.toUtf8().constData()), qPrintable(call));
        QCOMPARE(visibleOverlays(), shown);
    }

    // syncStart resets the progress message to its verifying text, even after setSyncText set
    // another one, and shows the overlay's fixed title.
    void syncStartShowsTheVerifyingText()
    {
        QObject *sync = h->byId("synchronize");
        h->callRoot("setSyncText", {QStringLiteral("Downloading files...")});
        h->callRoot("syncStart");
        // The overlay exports its message item, and the message is read from that item's text
        // property.
        QCOMPARE(sync->property("message").value<QObject *>()->property("text").toString(),
                 QStringLiteral("Verifying local files"));
        QCOMPARE(sync->property("titleText").toString(), QStringLiteral("Synchronize in progress"));
    }

    // A new synchronisation must start from empty bars, whatever the last run left.
    void syncStartEmptiesBothBars()
    {
        // Where the previous run left them: both full.
        h->callRoot("updateProgressBar", {100});
        h->callRoot("updateSingleFileProgressBar", {100});
        h->callRoot("syncStart");
        QObject *sync = h->byId("synchronize");
        // Both exported inner bars must have width 0 right after syncStart.
        for (const char *bar : {"syncProgressInner", "currentFileProgressInner"})
            QCOMPARE(sync->property(bar).value<QObject *>()->property("width").toReal(), 0.0);
    }

    // Expected texts assume MarkingTranslator: a passed text that goes through qsTr() in the
    // "main" context comes back in guillemets, except the marker "untranslated", which comes back
    // unchanged.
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
        // Only the title is the marker here, so the title stays plain while the message is still
        // wrapped.
        QTest::newRow("error without translation") << QByteArray("error") << "negativeFeedback"
                                                   << "untranslated"
                                                   << "Please verify custom code"
                                                   << "untranslated"
                                                   << "«Please verify custom code»";
        // A null title means setSyncText takes only the message; this row's shownTitle is never
        // compared, because the title check is skipped for a null title.
        QTest::newRow("setSyncText")
            << QByteArray("setSyncText") << "synchronize" << QString() << "Downloading files..."
            << "Synchronize in progress"
            << "«Downloading files...»";
        QTest::newRow("setSyncText without translation")
            << QByteArray("setSyncText") << "synchronize" << QString() << "untranslated"
            << "Synchronize in progress"
            << "untranslated";
    }

    // Calls the root function with a translator installed, then compares the texts the overlay
    // shows.
    void textsFromTheNativeSideGoThroughQsTr()
    {
        QFETCH(QByteArray, function);
        QFETCH(QString, overlay);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, shownTitle);
        QFETCH(QString, shownMessage);

        // The translator lives on the stack and is installed only around the call, so anything
        // still shown wrapped afterwards was translated at call time; it is removed before it goes
        // out of scope.
        MarkingTranslator marking;
        QCoreApplication::installTranslator(&marking);
        // QString() rows call with the message alone; the others pass title then message.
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
            QVERIFY(o->property("visible").toBool());
        }
        // The message is checked for every row, including the progress overlay's single-text
        // calls.
        QCOMPARE(o->property("messageText").toString(), shownMessage);
    }

    // The stack view and the six overlays must be siblings on one canvas, in this child order,
    // each covering the full 1024 × 768 area.
    void stackingOrderOfTheCanvas()
    {
        QQuickItem *stack = h->itemById("stackView");
        QQuickItem *canvas = stack->parentItem();
        QStringList order;
        // The canvas's children come in their stacking order; other children are skipped, so only
        // the relative order of the seven layers is tested.
        for (QQuickItem *child : canvas->childItems()) {
            for (const QString &id : QStringList{"stackView"} + overlayIds)
                if (h->itemById(id) == child)
                    order.append(id);
        }
        // Items with equal z are drawn in child order, so a later child is drawn above an earlier
        // one.
        QCOMPARE(order, QStringList{"stackView"} + overlayIds);
        // Every layer covers the whole canvas from its origin.
        for (const QString &id : QStringList{"stackView"} + overlayIds) {
            QQuickItem *item = h->itemById(id);
            QCOMPARE(QRectF(item->position(), item->size()), QRectF(0, 0, 1024, 768));
        }
    }

    // In every row the expected top layer is whichever overlay comes later in overlayIds, not the
    // one called last: "error over success" shows success last, yet the error screen stays on top.
    void laterOverlaysAreDrawnAbove_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("onTop");
        QTest::newRow("success over progress")
            << QStringList{"syncStart", "success"} << "positiveFeedback";
        QTest::newRow("error over success")
            << QStringList{"error", "success"} << "negativeFeedback";
        QTest::newRow("connect over internet error")
            << QStringList{"connectDeviceFeedback", "internetError"} << "connectDeviceView";
        QTest::newRow("progress over veil")
            << QStringList{"syncStart", "showLoader"} << "synchronize";
        QTest::newRow("veil over page") << QStringList{"showLoader"} << "loader";
    }

    // Shows the layers in the row's order, then asks the canvas which child is topmost at two
    // points.
    void laterOverlaysAreDrawnAbove()
    {
        QFETCH(QStringList, calls);
        QFETCH(QString, onTop);
        for (const QString &call : calls)
            QVERIFY(showLayer(call));
        // QQuickItem::childAt returns the topmost visible child containing the point, so it names
        // the overlay drawn above all the others there.
        QQuickItem *canvas = h->itemById("stackView")->parentItem();
        // The topmost item at a point of the veil, outside every panel.
        QCOMPARE(canvas->childAt(20, 20), h->itemById(onTop));
        // The second point lies inside the panel area, so the top layer must also win there, not
        // only on its veil.
        QCOMPARE(canvas->childAt(512, 400), h->itemById(onTop));
    }

    // Each row shows an overlay, names the button it exports, and lists the native calls and debug
    // lines a click must produce; closing the success or error screen must call nothing.
    void overlayButtonsCallTheNativeSide_data()
    {
        QTest::addColumn<QString>("show");
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("debugLines");
        QTest::newRow("close progress")
            << "syncStart"
            << "synchronize"
            << "closeButton" << QStringList{"userActions.interruptSync()"} << QStringList{};
        QTest::newRow("close success") << "success"
                                       << "positiveFeedback"
                                       << "closeButton" << QStringList{} << QStringList{};
        QTest::newRow("close error") << "error"
                                     << "negativeFeedback"
                                     << "closeButton" << QStringList{} << QStringList{};
        QTest::newRow("try again") << "internetError"
                                   << "internetErrorFeedback"
                                   << "retryButton" << QStringList{"internetCheck.testInternet()"}
                                   << QStringList{"User clicked retry"};
        QTest::newRow("check device") << "connectDeviceFeedback"
                                      << "connectDeviceView"
                                      << "connectButton" << QStringList{"usbDeviceFinder.findBox()"}
                                      << QStringList{"User clicked connect device"};
    }

    // Clicks an overlay's button and checks the native calls it makes and when it makes them.
    void overlayButtonsCallTheNativeSide()
    {
        QFETCH(QString, show);
        QFETCH(QString, overlay);
        QFETCH(QString, button);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, debugLines);

        // The home page is pushed first, so the click is made on the final screen layout rather
        // than over the splash.
        QVERIFY(h->showHomepage());
        QVERIFY(showLayer(show));
        QQuickItem *o = h->itemById(overlay);
        QVERIFY(o->isVisible());
        // Each overlay exports its buttons as properties named like the row's button column.
        QQuickItem *b = o->property(button.toUtf8()).value<QQuickItem *>();
        QVERIFY(b);

        // At each native call, was the overlay already hidden?
        h->log().probe = [o] {
            return o->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden");
        };
        h->click(b);
        QCOMPARE(h->log().calls(), calls);
        QCOMPARE(h->log().probes(),
                 QVector<QString>(calls.size(), QStringLiteral("hidden")).toList());
        QVERIFY(!o->isVisible());
        // Each expected line must appear among the messages the harness caught; any other messages
        // are allowed.
        for (const QString &line : debugLines)
            QVERIFY2(h->messages().contains(line), qPrintable(h->messages().join('\n')));
    }

    void retryButtonsHighlightOnHover_data()
    {
        QTest::addColumn<QString>("show");
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("try again") << "internetError"
                                   << "internetErrorFeedback"
                                   << "retry";
        QTest::newRow("check device") << "connectDeviceFeedback"
                                      << "connectDeviceView"
                                      << "connect";
    }

    // The button swaps its colours on hover, white background and blue text at rest and the
    // reverse under the pointer, then swaps back when the pointer leaves.
    void retryButtonsHighlightOnHover()
    {
        QFETCH(QString, show);
        QFETCH(QString, overlay);
        QFETCH(QString, prefix);
        // The pointer away from the button: Qt 6 hovers what appears under
        // the pointer where an earlier test left it.
        h->hover(QPoint(5, 5));
        QVERIFY(showLayer(show));
        QObject *o = h->byId(overlay);
        // Button, background and text are found through properties named from the row's prefix,
        // such as "retryButton", "retryBackground" and "retryText".
        auto *button = o->property((prefix + "Button").toUtf8()).value<QQuickItem *>();
        auto *background = o->property((prefix + "Background").toUtf8()).value<QObject *>();
        auto *text = o->property((prefix + "Text").toUtf8()).value<QObject *>();
        QVERIFY(button && background && text);
        const QColor blue("#009ccf"), white("#ffffff");
        QCOMPARE(background->property("color").value<QColor>(), white);
        QCOMPARE(text->property("color").value<QColor>(), blue);

        // The first move goes to a point 10 px up and left of the button's corner, so the next
        // move enters the button from outside and produces a real hover enter.
        h->hover(MainWindowHarness::pointIn(button, 1, 1) - QPoint(10, 10));
        h->hover(MainWindowHarness::centreOf(button));
        // QTRY_COMPARE waits because the hover change can reach the button after the move returns.
        QTRY_COMPARE(background->property("color").value<QColor>(), blue);
        QCOMPARE(text->property("color").value<QColor>(), white);
        // Moving back to (5, 5) leaves the button, so both colours must return to their resting
        // values.
        h->hover(QPoint(5, 5));
        QTRY_COMPARE(background->property("color").value<QColor>(), white);
        QCOMPARE(text->property("color").value<QColor>(), blue);
    }

    // The loading veil and the internet error screen let clicks outside their panels through to
    // the page; the other four layers take them.
    void clicksOnTheVeilReachThePageOnlyThroughSomeLayers_data()
    {
        QTest::addColumn<QString>("show");
        QTest::addColumn<bool>("reachesPage");
        QTest::newRow("loading veil") << "showLoader" << true;
        QTest::newRow("internet error") << "internetError" << true;
        QTest::newRow("progress") << "syncStart" << false;
        QTest::newRow("success") << "success" << false;
        QTest::newRow("error") << "error" << false;
        QTest::newRow("connect the box") << "connectDeviceFeedback" << false;
    }

    // Clicks the home page's English button with a layer shown and checks whether its translator
    // call reaches the native side.
    void clicksOnTheVeilReachThePageOnlyThroughSomeLayers()
    {
        QFETCH(QString, show);
        QFETCH(bool, reachesPage);
        QQuickItem *home = h->showHomepage();
        QVERIFY(home);
        QVERIFY(showLayer(show));

        // The English button lies above the panels of the overlays.
        auto *english = home->property("english").value<QQuickItem *>();
        const QPoint target = MainWindowHarness::centreOf(english);
        // The panels start at y 85 (see overlayTextsStayReadable), so a button centred above that
        // is covered only by an overlay's veil, never by its panel.
        QVERIFY(target.y() < 85);
        h->click(target);
        // A click that gets through shows up as exactly one translator call asking for English; a
        // blocked one leaves the log empty.
        QCOMPARE(h->log().calls(),
                 reachesPage ? QStringList{"translator.translate(en)"} : QStringList{});
    }

    void overlayTextsStayReadable_data()
    {
        QTest::addColumn<QString>("overlay");
        QTest::newRow("progress") << "synchronize";
        QTest::newRow("success") << "positiveFeedback";
        QTest::newRow("error") << "negativeFeedback";
        QTest::newRow("internet error") << "internetErrorFeedback";
        QTest::newRow("connect the box") << "connectDeviceView";
    }

    // Reaches each overlay's panel through its first exported button and checks the colour
    // distance between every text and every panel colour.
    void overlayTextsStayReadable()
    {
        // Every title and message must stand out from its panel: no text in
        // the panel's own colour.
        QFETCH(QString, overlay);
        QObject *o = h->byId(overlay);
        // Overlays export different buttons, so the first of the three names that is set on this
        // overlay is used.
        QQuickItem *anyExported = nullptr;
        for (const char *name : {"closeButton", "retryButton", "connectButton"})
            if (!anyExported)
                anyExported = o->property(name).value<QQuickItem *>();
        QVERIFY(anyExported);
        // The panel is looked up from the button by the name "rectangle".
        QQuickItem *panel = MainWindowHarness::itemIn(anyExported, "rectangle");
        // Every overlay's panel has the same place and size on the 1024 × 768 canvas.
        QCOMPARE(QRectF(panel->position(), panel->size()), QRectF(73, 85, 879, 598));
        QList<QColor> panelColours;
        // A gradient panel is checked against every stop colour; without a gradient or with no
        // stops, the plain colour is used instead.
        if (QObject *gradient = panel->property("gradient").value<QJSValue>().toQObject()) {
            QQmlListReference stops(gradient, "stops");
            for (int i = 0; i < stops.count(); ++i)
                panelColours.append(stops.at(i)->property("color").value<QColor>());
        }
        if (panelColours.isEmpty())
            panelColours.append(panel->property("color").value<QColor>());
        for (const char *id : {"title", "message"}) {
            const QColor text =
                MainWindowHarness::evaluateIn(anyExported, id + QStringLiteral(".color"))
                    .value<QColor>();
            for (const QColor &background : panelColours) {
                // Sum of the absolute RGB differences. For example, white text on #009ccf gives
                // 255 + 99 + 48 = 402, well above the 120 required.
                const int distance = qAbs(text.red() - background.red()) +
                    qAbs(text.green() - background.green()) + qAbs(text.blue() - background.blue());
                QVERIFY2(
                    distance > 120,
                    qPrintable(
                        QStringLiteral("%1 %2 on %3").arg(id, text.name(), background.name())));
            }
        }
    }

    // On the error screen, both texts are 679 px wide: the title stays on one line and runs past
    // that width, while the message wraps into several lines within it.
    void longTitlesOverflowAndMessagesWrap()
    {
        QObject *o = h->byId("negativeFeedback");
        auto *close = o->property("closeButton").value<QQuickItem *>();
        auto *title = MainWindowHarness::itemIn(close, "title");
        auto *message = MainWindowHarness::itemIn(close, "message");
        // Twelve copies of a 20-character phrase give a 240-character message, far wider than one
        // 679 px line.
        const QString longText = QStringLiteral("A very long message ").repeated(12);
        h->callRoot("error", {QStringLiteral("An error has occurred ").repeated(3), longText});
        QCOMPARE(title->width(), 679.0);
        QCOMPARE(message->width(), 679.0);
        QVERIFY(title->property("lineCount").toInt() == 1);
        // A content width above 679 on a single line means the title overflows its box and is
        // neither wrapped nor cut to fit.
        QVERIFY(title->property("contentWidth").toReal() > 679);
        QVERIFY(message->property("lineCount").toInt() > 1);
        QVERIFY(message->property("contentWidth").toReal() <= 679);
    }

    // At 640 × 480 the canvas keeps its 1024 × 768 size unscaled inside a flickable, and wheel
    // turns scroll it down and to the right within its bounds.
    void smallerWindowScrollsTheCanvas()
    {
        h->window()->resize(640, 480);
        // The resize reaches the content item asynchronously, so the test waits before reading
        // sizes.
        QTRY_COMPARE(h->window()->contentItem()->width(), 640.0);
        QQuickItem *stack = h->itemById("stackView");
        QQuickItem *canvas = stack->parentItem();
        // The flickable is the canvas's parent; its content size equals the full canvas.
        QObject *flickable = canvas->parentItem();
        QVERIFY(flickable->inherits("QQuickFlickable"));
        QCOMPARE(stack->size(), QSizeF(1024, 768));
        QCOMPARE(flickable->property("contentWidth").toReal(), 1024.0);
        QCOMPARE(flickable->property("contentHeight").toReal(), 768.0);
        // Never scaled: a canvas pixel is a window pixel.
        QCOMPARE(stack->mapRectToScene(QRectF(0, 0, 1024, 768)).size(), QSizeF(1024, 768));

        // Wheel turns, as the mouse sends them: down, then to the right.
        const QPoint inside(300, 200);
        // Each event is stamped 1000 ms after the previous one, so successive turns never share a
        // timestamp.
        ulong time = 1000;
        auto turn = [&](QPoint angle) {
            // An angle delta of -360 is three wheel notches of 120 eighths of a degree each; a
            // negative y scrolls the content down and a negative x scrolls it right.
            QWheelEvent wheel(inside, h->window()->mapToGlobal(inside), QPoint(), angle,
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            wheel.setTimestamp(time += 1000);
            QCoreApplication::sendEvent(h->window(), &wheel);
        };
        turn(QPoint(0, -360));
        // The flick may animate, so the test waits until contentY moves at all.
        QTRY_VERIFY(flickable->property("contentY").toReal() > 0);
        // contentY may not pass 768 - 480 = 288, the height of canvas hidden below the window.
        QVERIFY(flickable->property("contentY").toReal() <= 768 - 480);
        turn(QPoint(-360, 0));
        QTRY_VERIFY(flickable->property("contentX").toReal() > 0);
        // Likewise, contentX may not pass 1024 - 640 = 384.
        QVERIFY(flickable->property("contentX").toReal() <= 1024 - 640);
        // Scrolling moves the view only; the stack keeps its full canvas size.
        QCOMPARE(stack->size(), QSizeF(1024, 768));
    }
};

// QTEST_MAIN creates the application object and runs every private slot as a test, each wrapped by
// init() and cleanup().
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
