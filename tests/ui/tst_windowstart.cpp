// The main window as it starts: loading without warnings or the other Qt,
// its style, fonts, geometry and starting state, the names the native side
// writes, and the splash giving way to the home page.

#include "tests/ui/MainWindowFixture.h"

#include <QAnimationDriver>
#include <QFile>
#include <QQuickItem>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Drives every animation by hand: time passes only in step().
class SteppedAnimationDriver : public QAnimationDriver
{
public:
    void step(int ms)
    {
        m_now += ms;
        advance();
    }
    qint64 elapsed() const override { return m_now; }

private:
    qint64 m_now = 0;
};

} // namespace

class TestWindowStart : public QObject, MainWindowFixture
{
    Q_OBJECT

private slots:
    void init() { open(); }
    void cleanup() { close(); }

    void loadsWithoutAnyWarning()
    {
        // Also covers every image and font source, and the fact that no
        // binding created with the window reads the six native objects
        // (they are published only after the window exists).
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
        QVERIFY(h->showHomepage());
        h->callRoot("syncStart");
        h->callRoot("internetError");
        h->callRoot("connectDeviceFeedback");
        h->callRoot("showLoader");
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    void loadsNothingOfTheOtherQt()
    {
        // The QML modules are plugins loaded at run time, out of the linker's
        // sight: none of them, nor a library they pull in, may belong to the
        // other Qt.
        QVERIFY(h->showHomepage());
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QRegularExpression qt(QStringLiteral("/libQt(\\d+)[^/]*$|/qt(\\d+)/"));
        QStringList foreign;
        int own = 0;
        for (const QString &line : QString::fromUtf8(maps.readAll()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = qt.match(line);
            if (!m.hasMatch())
                continue;
            const QString major = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            if (major.toInt() == QT_VERSION_MAJOR)
                ++own;
            else if (!foreign.contains(line.section(QLatin1Char(' '), -1)))
                foreign.append(line.section(QLatin1Char(' '), -1));
        }
        QVERIFY(own > 0);
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(QLatin1Char('\n'))));
    }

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

    void windowTakesThePublishedGeometry_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("maximum");
        QTest::newRow("the canvas") << QSize(1024, 768) << QSize(1024, 768);
        QTest::newRow("a smaller screen") << QSize(800, 600) << QSize(1024, 768);
    }

    void windowTakesThePublishedGeometry()
    {
        // What the window system is given: the title, and the size and
        // largest size the start-up routine publishes, whatever they are.
        QFETCH(QSize, size);
        QFETCH(QSize, maximum);
        MainWindowHarness::Geometry geometry;
        geometry.width = size.width();
        geometry.height = size.height();
        geometry.maxWidth = maximum.width();
        geometry.maxHeight = maximum.height();
        MainWindowHarness other(geometry);
        QVERIFY(other.load());
        QCOMPARE(other.window()->title(), QStringLiteral("Fablemoor"));
        QCOMPARE(other.window()->size(), size);
        QCOMPARE(other.window()->maximumSize(), maximum);
    }

    void homeShowsTheStartingState()
    {
        // Before the native side has written anything: English marked as the
        // language in use and no custom character's picture.
        QQuickItem *home = h->showHomepage();
        QVERIFY(home);
        const auto item = [home](const char *member, const QString &id) {
            return MainWindowHarness::itemIn(home->property(member).value<QObject *>(), id);
        };
        QQuickItem *english = item("english", QStringLiteral("english_text"));
        QQuickItem *greek = item("english", QStringLiteral("greek_text"));
        QVERIFY(english && greek);
        QCOMPARE(english->property("color").value<QColor>(), QColor("#0f5281"));
        QCOMPARE(greek->property("color").value<QColor>(), QColor("#ffffff"));
        QQuickItem *customPicture = item("grid", QStringLiteral("imageJ"));
        QVERIFY(customPicture);
        QVERIFY(!customPicture->isVisible());
    }

    void bridgeValuesTakeTheDeclaredTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("sent");
        QTest::addColumn<QVariant>("kept");
        // The custom character's id arrives as a number and is kept as text.
        QTest::newRow("joker_id") << "joker_id" << QVariant(4711) << QVariant("4711");
        QTest::newRow("joker_title") << "joker_title" << QVariant("Elf") << QVariant("Elf");
        QTest::newRow("joker_image")
            << "joker_image" << QVariant("https://x/elf.png") << QVariant("https://x/elf.png");
        QTest::newRow("joker_loaded") << "joker_loaded" << QVariant(true) << QVariant(true);
        QTest::newRow("selectedLanguage") << "selectedLanguage" << QVariant("el") << QVariant("el");
        QTest::newRow("santaTitle") << "santaTitle" << QVariant("images/vad-areri-el.png")
                                    << QVariant("images/vad-areri-el.png");
        QTest::newRow("myStoriesTitle") << "myStoriesTitle" << QVariant("images/my-stories-el.png")
                                        << QVariant("images/my-stories-el.png");
    }

    void bridgeValuesTakeTheDeclaredTypes()
    {
        // Each name the native side writes is a declared property of the
        // window (a name it did not declare would be set on the side and
        // reach no binding), holding the type the screens read.
        QFETCH(QString, name);
        QFETCH(QVariant, sent);
        QFETCH(QVariant, kept);
        const QByteArray property = name.toUtf8();
        QVERIFY(h->root()->setProperty(property.constData(), sent));
        QVERIFY(!h->root()->dynamicPropertyNames().contains(property));
        const QVariant value = h->root()->property(property.constData());
        QCOMPARE(value.userType(), kept.userType());
        QCOMPARE(value, kept);
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    void undeclaredNamesChangeNothing()
    {
        // Names the window does not declare are simply set on it.
        h->root()->setProperty("availableSpace", QVariant(qint64(123456789)));
        h->root()->setProperty("verifyInProgress", true);
        QCOMPARE(visibleOverlays(), QStringList());
        QVERIFY2(h->warnings().isEmpty(), qPrintable(h->warnings().join('\n')));
    }

    void startsWithSplashAndEverythingHidden()
    {
        QObject *stack = h->byId("stackView");
        QCOMPARE(stack->property("depth").toInt(), 1);
        QQuickItem *splash = h->currentPage();
        QVERIFY(splash);
        QCOMPARE(splash->z(), 2.0);
        QCOMPARE(QString(splash->metaObject()->className()).section('_', 0, 0),
                 QStringLiteral("Splashscreen"));
        QCOMPARE(visibleOverlays(), QStringList());
        // None is made before a call needs it: the first frame holds the
        // splash page alone.
        QCOMPARE(madeOverlays(), QStringList());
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

    void windowFontsLoad()
    {
        QFETCH(QString, loader);
        QObject *fontLoader = h->byId(loader);
        QVERIFY(fontLoader);
        QTRY_COMPARE(fontLoader->property("status").toInt(), 1 /* FontLoader.Ready */);
        QVERIFY(!fontLoader->property("name").toString().isEmpty());
    }

    void startTimerPushesHomeOnce()
    {
        QObject *timer = nullptr;
        for (QObject *child : h->root()->findChildren<QObject *>())
            if (QByteArray(child->metaObject()->className()) == "QQmlTimer")
                timer = child;
        QVERIFY(timer);
        QCOMPARE(timer->property("interval").toInt(), 5000);
        QVERIFY(timer->property("running").toBool());
        QVERIFY(!timer->property("repeat").toBool());

        QObject *stack = h->byId("stackView");
        // The timer's own signal, fired now rather than in five seconds.
        QVERIFY(QMetaObject::invokeMethod(timer, "triggered"));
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

    void pagesCrossFade_data()
    {
        QTest::addColumn<bool>("pop");
        QTest::newRow("home pushed over the splash") << false;
        QTest::newRow("home popped off again") << true;
    }

    void pagesCrossFade()
    {
        // Animation time moves only when the test says: the fade is seen at
        // its start, half-way and at its end, however loaded the machine is.
        QFETCH(bool, pop);
        QObject *stack = h->byId("stackView");
        QQuickItem *splash = h->currentPage();
        QQuickItem *home = nullptr;
        if (pop) {
            home = h->showHomepage();
            QVERIFY(home && home != splash);
        }
        SteppedAnimationDriver clock;
        clock.install();
        if (pop)
            MainWindowHarness::evaluateIn(stack, QStringLiteral("stackView.pop()"));
        else
            QVERIFY(h->callRoot("showHomepage"));
        // The fade's animations start from the event loop.
        QCoreApplication::processEvents();
        if (!pop)
            home = h->currentPage();
        QVERIFY(home && home != splash);
        QQuickItem *entering = pop ? splash : home;
        QQuickItem *leaving = pop ? home : splash;
        QVERIFY(stack->property("busy").toBool());
        // The splash fading out is drawn above the home page meanwhile.
        if (!pop)
            QVERIFY(splash->z() > home->z());

        // The fade starts on the wall clock, before the hand-driven one takes
        // over: a loaded machine may show it a few milliseconds in. From
        // there, 100 ms bring half of it and 200 ms the end.
        clock.step(0);
        const double start = entering->opacity();
        QVERIFY2(start < 0.4, qPrintable(QString::number(start)));
        QVERIFY2(qAbs(leaving->opacity() - (1.0 - start)) < 0.01,
                 qPrintable(QString::number(leaving->opacity())));
        clock.step(100);
        QVERIFY2(qAbs(entering->opacity() - start - 0.5) < 0.02,
                 qPrintable(QString::number(entering->opacity())));
        QVERIFY2(qAbs(leaving->opacity() - (0.5 - start)) < 0.02,
                 qPrintable(QString::number(leaving->opacity())));
        clock.step(100);
        QTRY_VERIFY(!stack->property("busy").toBool());
        clock.uninstall();
        QCOMPARE(h->currentPage(), entering);
        QCOMPARE(entering->opacity(), 1.0);
        QCOMPARE(leaving->opacity(), 0.0);
        // The splash stays on the stack beneath the home page.
        QCOMPARE(stack->property("depth").toInt(), pop ? 1 : 2);
    }
};

QTEST_MAIN(TestWindowStart)
#include "tst_windowstart.moc"
