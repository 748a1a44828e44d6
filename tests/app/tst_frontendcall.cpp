/*
 * Checks the bridge that turns a controller's signals into calls and property writes on the root
 * object of a QML engine. The Window fixture loads a small QML document whose functions append to
 * a log, then hands the engine to a FrontendCall and joins it to a controller, so each test emits
 * a signal and reads back what reached the window. The tests cover how arguments arrive as QML
 * values, names the window lacks, retranslation, signals from another thread, and calls made
 * before any root object exists.
 */
#include "app/FrontendCall.h"
#include "core/WindowBridge.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QThread>
#include <QTranslator>
#include <QtTest>

namespace {

// Each function writes its name and arguments into log, and one also writes typeof of its
// argument, so a test sees which QML type a QVariant became. label goes through qsTr so a
// retranslation can change it, and shown starts as "initial" so a property write can be detected.
const QByteArray rootQml = R"(
import QtQuick 2.10
QtObject {
    property var log: []
    property string label: qsTr("Hello")
    property string shown: "initial"
    function ping() { log = log.concat(["ping"]) }
    function one(a) { log = log.concat(["one:" + typeof a + ":" + a]) }
    function two(a, b) { log = log.concat(["two:" + a + "," + b]) }
}
)";

// A catalogue in code: translates every text of the "main" context to upper case.
class UpperTranslator : public QTranslator
{
public:
    // Ignores the context and comment and upper-cases whatever source text it is given, so "Hello"
    // becomes "HELLO".
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        return QString::fromUtf8(sourceText).toUpper();
    }
    // Nothing is loaded from a file, so this override is what makes the translator report that it
    // holds translations.
    bool isEmpty() const override { return false; }
};

// A controller: the five bridge signals, inherited as every controller's are.
using Controller = WindowBridge;

// The bridge joined to a controller, with a small window loaded.
struct Window
{
    // Declared first, so it is destroyed last, after the bridge and the controller that refer to
    // it.
    QQmlApplicationEngine engine;
    FrontendCall bridge;
    Controller controller;
    // Stays null if the document failed to load; every test checks it before use.
    QObject *root = nullptr;

    Window()
    {
        // The document is loaded before setEngine, so the bridge finds a root object from its
        // first call.
        engine.loadData(rootQml);
        root = engine.rootObjects().value(0);
        bridge.setEngine(&engine);
        bridge.connectController(&controller);
    }

    // Reads the QML array back as a QStringList, one entry per call the window received.
    QStringList log() const { return root->property("log").toStringList(); }
};

} // namespace

class TestFrontendCall : public QObject
{
    Q_OBJECT

private slots:
    void callsArriveAsQmlValues_data()
    {
        QTest::addColumn<int>("arity");
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        QTest::addColumn<QString>("expected");

        QTest::newRow("none") << 0 << QVariant() << QVariant() << "ping";
        QTest::newRow("string") << 1 << QVariant(QStringLiteral("Downloading files..."))
                                << QVariant() << "one:string:Downloading files...";
        // 33.5 is exact in a float, so it prints as "33.5" with no rounding digits.
        QTest::newRow("float") << 1 << QVariant(33.5f) << QVariant() << "one:number:33.5";
        // Zero is falsy in JavaScript; this row checks that it still arrives as the number 0.
        QTest::newRow("int") << 1 << QVariant(0) << QVariant() << "one:number:0";
        QTest::newRow("bool") << 1 << QVariant(true) << QVariant() << "one:boolean:true";
        QTest::newRow("two, in order") << 2 << QVariant(QStringLiteral("Error"))
                                       << QVariant(QStringLiteral("Synchronization interrupted"))
                                       << "two:Error,Synchronization interrupted";
    }

    void callsArriveAsQmlValues()
    {
        QFETCH(int, arity);
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        QFETCH(QString, expected);

        Window w;
        QVERIFY(w.root);

        if (arity == 0)
            emit w.controller.callFunction(QStringLiteral("ping"));
        else if (arity == 1)
            emit w.controller.callFunctionWithParam(QStringLiteral("one"), first);
        else
            emit w.controller.callFunctionWithTwoParams(QStringLiteral("two"), first, second);
        // Synchronous on the main thread: no event loop turn needed.
        QCOMPARE(w.log(), QStringList{expected});
    }

    void unknownNamesChangeNothing()
    {
        Window w;
        QVERIFY(w.root);

        // One warning for each of the three call signals; the write to an undeclared property
        // further down prints none.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("QMetaObject::invokeMethod: No such method.*"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("QMetaObject::invokeMethod: No such method.*"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("QMetaObject::invokeMethod: No such method.*"));
        emit w.controller.callFunction(QStringLiteral("noSuchFunction"));
        emit w.controller.callFunctionWithParam(QStringLiteral("noSuchFunction"), 1);
        emit w.controller.callFunctionWithTwoParams(QStringLiteral("noSuchFunction"), 1, 2);
        emit w.controller.setProperty(QStringLiteral("verifyInProgress"), true);
        QVERIFY(w.log().isEmpty());
        QCOMPARE(w.root->property("shown").toString(), QStringLiteral("initial"));
        // An undeclared name becomes a dynamic property QML cannot see.
        QVERIFY(w.root->dynamicPropertyNames().contains("verifyInProgress"));

        // A declared property is written in place and QML sees the new value.
        emit w.controller.setProperty(QStringLiteral("shown"), QStringLiteral("changed"));
        QCOMPARE(w.root->property("shown").toString(), QStringLiteral("changed"));
    }

    void updateTranslationsReevaluatesTexts()
    {
        Window w;
        QVERIFY(w.root);

        QCOMPARE(w.root->property("label").toString(), QStringLiteral("Hello"));
        UpperTranslator upper;
        // The translator is installed first; the bridge's updateTranslations then re-evaluates
        // qsTr, turning label into "HELLO", and after removal a second update brings back "Hello".
        QCoreApplication::installTranslator(&upper);
        emit w.controller.updateTranslations();
        QCOMPARE(w.root->property("label").toString(), QStringLiteral("HELLO"));
        QCoreApplication::removeTranslator(&upper);
        emit w.controller.updateTranslations();
        QCOMPARE(w.root->property("label").toString(), QStringLiteral("Hello"));
    }

    void workerThreadSignalsRunOnMainThreadInOrder()
    {
        Window w;
        QVERIFY(w.root);

        // Captures w by reference, which holds only because the thread is waited for and deleted
        // before w leaves scope.
        QThread *worker = QThread::create([&w] {
            for (int i = 1; i <= 50; ++i)
                emit w.controller.callFunctionWithParam(QStringLiteral("one"), i);
        });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        // Queued: nothing has reached the window until the loop turns.
        QVERIFY(w.log().isEmpty());
        // QTRY_COMPARE turns the event loop until all 50 queued calls have run or it times out.
        QTRY_COMPARE(w.log().size(), 50);
        QStringList expected;
        for (int i = 1; i <= 50; ++i)
            expected << QStringLiteral("one:number:%1").arg(i);
        // The calls must arrive in the order they were emitted, 1 to 50.
        QCOMPARE(w.log(), expected);
    }

    void callsBeforeTheWindowIsLoadedAreDroppedNotQueued()
    {
        QQmlApplicationEngine engine; // nothing loaded yet
        FrontendCall bridge;
        Controller controller;
        // The controller is joined before any engine is set, which the bridge has to accept.
        bridge.connectController(&controller);
        // No engine at all, then an engine without a root object: dropped.
        emit controller.callFunction(QStringLiteral("ping"));
        bridge.setEngine(&engine);
        emit controller.callFunction(QStringLiteral("ping"));
        emit controller.callFunctionWithParam(QStringLiteral("one"), 5);
        emit controller.callFunctionWithTwoParams(QStringLiteral("two"), 1, 2);
        emit controller.setProperty(QStringLiteral("shown"), QStringLiteral("early"));
        emit controller.updateTranslations();

        // The window loaded later sees none of them, and the bridge finds it
        // without being told.
        engine.loadData(rootQml);
        QObject *root = engine.rootObjects().value(0);
        QVERIFY(root);
        // Gives any queued call a chance to run, so an empty log shows the early calls were
        // dropped rather than delivered late.
        QCoreApplication::processEvents();
        QVERIFY(root->property("log").toStringList().isEmpty());
        QCOMPARE(root->property("shown").toString(), QStringLiteral("initial"));

        emit controller.callFunction(QStringLiteral("ping"));
        QCOMPARE(root->property("log").toStringList(), QStringList{QStringLiteral("ping")});
    }
};

// Unlike the GUI-less tests, this one creates the application object the QML engine runs in.
QTEST_MAIN(TestFrontendCall)
#include "tst_frontendcall.moc"
