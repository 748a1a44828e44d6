// The main window as it starts: loading without warnings or the other Qt,
// its style, fonts and initial state, and the splash giving way to the
// home page.

#include "tests/ui/MainWindowFixture.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QtTest>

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

    void initialState()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        const QVariant actual = h->root()->property(name.toUtf8().constData());
        QVERIFY2(actual.isValid(), qPrintable(name + " is not a property of the root"));
        QCOMPARE(actual.toString(), value.toString());
        QCOMPARE(actual.userType() == QMetaType::Bool, value.userType() == QMetaType::Bool);
    }

    void bridgeValuesTakeTheDeclaredTypes()
    {
        // The custom character's id arrives as a number and is kept as text;
        // names the window does not declare are simply set on it.
        QVERIFY(h->root()->setProperty("joker_id", QVariant(4711)));
        QCOMPARE(h->root()->property("joker_id").userType(), int(QMetaType::QString));
        QCOMPARE(h->root()->property("joker_id").toString(), QStringLiteral("4711"));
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

    void pushCrossFadesInTwoHundredMilliseconds()
    {
        QFETCH(QString, transition);
        QFETCH(double, from);
        QFETCH(double, to);
        QObject *t = h->byId("stackView")->property(transition.toUtf8()).value<QObject *>();
        QVERIFY(t);
        // The animations are created when the transition first runs.
        qmlExecuteDeferred(t);
        QQmlListReference animations(t, "animations");
        QCOMPARE(animations.count(), 1);
        QObject *animation = animations.at(0);
        QVERIFY2(animation, "no property animation in the transition");
        QVERIFY(QByteArray(animation->metaObject()->className()) == "QQuickPropertyAnimation");
        QCOMPARE(animation->property("property").toString(), QStringLiteral("opacity"));
        QCOMPARE(animation->property("duration").toInt(), 200);
        QCOMPARE(animation->property("from").toDouble(), from);
        QCOMPARE(animation->property("to").toDouble(), to);
    }

    void homeFadesInOverTheSplash()
    {
        QObject *stack = h->byId("stackView");
        QQuickItem *splash = h->currentPage();
        QSignalSpy splashFading(splash, &QQuickItem::opacityChanged);
        QVERIFY(h->callRoot("showHomepage"));
        QQuickItem *home = h->currentPage();
        QVERIFY(home != splash);
        // The fade starts from the transitions' "from" values...
        QCOMPARE(home->opacity(), 0.0);
        QCOMPARE(splash->opacity(), 1.0);
        QVERIFY(stack->property("busy").toBool());
        // ...with the splash page drawn above the home page meanwhile...
        QVERIFY(splash->z() > home->z());
        QTRY_VERIFY(!stack->property("busy").toBool());
        // ...and ends with the home page shown and the splash faded out,
        // still on the stack beneath it.
        QCOMPARE(home->opacity(), 1.0);
        QVERIFY(splashFading.count() > 0);
        QCOMPARE(splash->opacity(), 0.0);
        QCOMPARE(stack->property("depth").toInt(), 2);
    }
};

QTEST_MAIN(TestWindowStart)
#include "tst_windowstart.moc"
