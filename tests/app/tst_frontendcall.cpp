#include "FrontendCall.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QThread>
#include <QTranslator>
#include <QtTest>

namespace {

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
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        return QString::fromUtf8(sourceText).toUpper();
    }
    bool isEmpty() const override { return false; }
};

// A controller: the five bridge signals.
class Controller : public QObject
{
    Q_OBJECT
signals:
    void setProperty(QString name, QVariant value);
    void callFunction(QString functionName);
    void callFunctionWithParam(QString functionName, QVariant parameter);
    void callFunctionWithTwoParams(QString functionName, QVariant firstParameter,
                                   QVariant secondParameter);
    void updateTranslations();
};

} // namespace

class TestFrontendCall : public QObject
{
    Q_OBJECT

    QStringList log(QObject *root) { return root->property("log").toStringList(); }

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
        QTest::newRow("float") << 1 << QVariant(33.5f) << QVariant() << "one:number:33.5";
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

        QQmlApplicationEngine engine;
        engine.loadData(rootQml);
        QObject *root = engine.rootObjects().value(0);
        QVERIFY(root);
        FrontendCall bridge;
        bridge.setEngine(&engine);
        Controller controller;
        bridge.connectController(&controller);

        if (arity == 0)
            emit controller.callFunction(QStringLiteral("ping"));
        else if (arity == 1)
            emit controller.callFunctionWithParam(QStringLiteral("one"), first);
        else
            emit controller.callFunctionWithTwoParams(QStringLiteral("two"), first, second);
        // Synchronous on the main thread: no event loop turn needed.
        QCOMPARE(log(root), QStringList{expected});
    }

    void unknownNamesChangeNothing()
    {
        QQmlApplicationEngine engine;
        engine.loadData(rootQml);
        QObject *root = engine.rootObjects().value(0);
        QVERIFY(root);
        FrontendCall bridge;
        bridge.setEngine(&engine);
        Controller controller;
        bridge.connectController(&controller);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("QMetaObject::invokeMethod: No such method.*"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("QMetaObject::invokeMethod: No such method.*"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("QMetaObject::invokeMethod: No such method.*"));
        emit controller.callFunction(QStringLiteral("noSuchFunction"));
        emit controller.callFunctionWithParam(QStringLiteral("noSuchFunction"), 1);
        emit controller.callFunctionWithTwoParams(QStringLiteral("noSuchFunction"), 1, 2);
        emit controller.setProperty(QStringLiteral("verifyInProgress"), true);
        QVERIFY(log(root).isEmpty());
        QCOMPARE(root->property("shown").toString(), QStringLiteral("initial"));
        // An undeclared name becomes a dynamic property QML cannot see.
        QVERIFY(root->dynamicPropertyNames().contains("verifyInProgress"));

        emit controller.setProperty(QStringLiteral("shown"), QStringLiteral("changed"));
        QCOMPARE(root->property("shown").toString(), QStringLiteral("changed"));
    }

    void updateTranslationsReevaluatesTexts()
    {
        QQmlApplicationEngine engine;
        engine.loadData(rootQml);
        QObject *root = engine.rootObjects().value(0);
        QVERIFY(root);
        FrontendCall bridge;
        bridge.setEngine(&engine);
        Controller controller;
        bridge.connectController(&controller);

        QCOMPARE(root->property("label").toString(), QStringLiteral("Hello"));
        UpperTranslator upper;
        QCoreApplication::installTranslator(&upper);
        emit controller.updateTranslations();
        QCOMPARE(root->property("label").toString(), QStringLiteral("HELLO"));
        QCoreApplication::removeTranslator(&upper);
        emit controller.updateTranslations();
        QCOMPARE(root->property("label").toString(), QStringLiteral("Hello"));
    }

    void workerThreadSignalsRunOnMainThreadInOrder()
    {
        QQmlApplicationEngine engine;
        engine.loadData(rootQml);
        QObject *root = engine.rootObjects().value(0);
        QVERIFY(root);
        FrontendCall bridge;
        bridge.setEngine(&engine);
        Controller controller;
        bridge.connectController(&controller);

        QThread *worker = QThread::create([&controller] {
            for (int i = 1; i <= 50; ++i)
                emit controller.callFunctionWithParam(QStringLiteral("one"), i);
        });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        // Queued: nothing has reached the window until the loop turns.
        QVERIFY(log(root).isEmpty());
        QTRY_COMPARE(log(root).size(), 50);
        QStringList expected;
        for (int i = 1; i <= 50; ++i)
            expected << QStringLiteral("one:number:%1").arg(i);
        QCOMPARE(log(root), expected);
    }

    void withoutWindowNothingHappens()
    {
        QQmlApplicationEngine engine; // nothing loaded
        FrontendCall bridge;
        Controller controller;
        bridge.connectController(&controller);
        // No engine at all, then an engine without a root object.
        emit controller.callFunction(QStringLiteral("syncStop"));
        bridge.setEngine(&engine);
        emit controller.callFunction(QStringLiteral("syncStop"));
        emit controller.callFunctionWithParam(QStringLiteral("updateProgressBar"), 5);
        emit controller.callFunctionWithTwoParams(QStringLiteral("error"), QString(), QString());
        emit controller.setProperty(QStringLiteral("selectedLanguage"), QStringLiteral("el"));
        emit controller.updateTranslations();
        QVERIFY(engine.rootObjects().isEmpty());
    }
};

QTEST_MAIN(TestFrontendCall)
#include "tst_frontendcall.moc"
