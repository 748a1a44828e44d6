#include "app/AppWiring.h"
#include "core/CheckedConnect.h"
#include "tests/support/BridgeRecorder.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// A sender and receiver with one signal and one slot, to misspell against.
class Fixture : public QObject
{
    Q_OBJECT
signals:
    void ping(QString text);

public slots:
    void pong(QString text) { received << text; }

public:
    QStringList received;
};

// The warning Qt prints and the critical line of the wiring, for one
// connection that does not resolve.
void expectFailedConnection()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QObject::connect: ")));
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("^connection not made: ")));
}

} // namespace

// Builds the program's wiring and checks that every connection resolves and
// that the connections it makes carry what they should.
class TestAppWiring : public QObject
{
    Q_OBJECT

    static AppWiring::Options options(BridgeRecorder *window)
    {
        AppWiring::Options o;
        o.window = window;
        // Nothing listens here: a catalogue load fails at once.
        o.serviceBaseUrl = QStringLiteral("http://127.0.0.1:1/api/v1");
        o.volumeSource = [] { return QList<MountedVolume>(); };
        o.watchVolumes = false;
        o.threadsOutliveWiring = false;
        return o;
    }

private slots:
    void checkedConnectCatchesSignaturesThatDoNotResolve_data()
    {
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QString>("failure");

        QTest::newRow("resolves") << QByteArray(SIGNAL(ping(QString)))
                                  << QByteArray(SLOT(pong(QString))) << QString();
        QTest::newRow("misspelt signal")
            << QByteArray(SIGNAL(pang(QString))) << QByteArray(SLOT(pong(QString)))
            << QStringLiteral("Fixture::pang(QString) -> Fixture::pong(QString)");
        QTest::newRow("misspelt slot")
            << QByteArray(SIGNAL(ping(QString))) << QByteArray(SLOT(pung(QString)))
            << QStringLiteral("Fixture::ping(QString) -> Fixture::pung(QString)");
        QTest::newRow("argument types differ")
            << QByteArray(SIGNAL(ping(QString))) << QByteArray(SLOT(pong(int)))
            << QStringLiteral("Fixture::ping(QString) -> Fixture::pong(int)");
        QTest::newRow("slot given as a signal")
            << QByteArray(SIGNAL(ping(QString))) << QByteArray(SIGNAL(pong(QString)))
            << QStringLiteral("Fixture::ping(QString) -> Fixture::pong(QString)");
    }

    void checkedConnectCatchesSignaturesThatDoNotResolve()
    {
        QFETCH(QByteArray, signal);
        QFETCH(QByteArray, slot);
        QFETCH(QString, failure);

        Fixture sender, receiver;
        QStringList failures;
        if (!failure.isEmpty())
            expectFailedConnection();
        const bool made =
            checkedConnect(&sender, signal.constData(), &receiver, slot.constData(), &failures);
        QCOMPARE(made, failure.isEmpty());
        QCOMPARE(failures, failure.isEmpty() ? QStringList() : QStringList{failure});

        emit sender.ping(QStringLiteral("x"));
        QCOMPARE(receiver.received.size(), made ? 1 : 0);
    }

    void controllerJoinsReportMissingSignals()
    {
        // The fixture has neither the bridge signals nor the settings ones.
        Fixture stranger;
        FrontendCall bridge;
        UserSettings store;
        QStringList failures;

        for (int i = 0; i < 5; ++i)
            expectFailedConnection();
        QVERIFY(!bridge.connectController(&stranger, &failures));
        QCOMPARE(failures.size(), 5);
        QCOMPARE(failures.first(),
                 QStringLiteral("Fixture::setProperty(QString, QVariant) -> "
                                "FrontendCall::setProperty(QString, QVariant)"));

        failures.clear();
        for (int i = 0; i < 6; ++i)
            expectFailedConnection();
        QVERIFY(!store.connectController(&stranger, &failures));
        QCOMPARE(failures.size(), 6);
        QCOMPARE(failures.last(),
                 QStringLiteral("Fixture::reset(QString) -> UserSettings::reset(QString)"));

        // A controller with both sets joins without a failure.
        Translator translator;
        failures.clear();
        QVERIFY(bridge.connectController(&translator, &failures));
        QVERIFY(store.connectController(&translator, &failures));
        QVERIFY(failures.isEmpty());
    }

    void programWiringResolvesEveryConnection_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::newRow("bridge without a window") << false;
        QTest::newRow("recording window") << true;
    }

    void programWiringResolvesEveryConnection()
    {
        QFETCH(bool, recording);
        BridgeRecorder window;
        AppWiring wiring(options(recording ? &window : nullptr));
        QVERIFY2(wiring.failedConnections().isEmpty(),
                 qPrintable(wiring.failedConnections().join(QLatin1Char('\n'))));
    }

    void initialLanguageSwitchReachesWindowAndStoreButLoadsNothing()
    {
        BridgeRecorder window;
        AppWiring wiring(options(&window));
        QCOMPARE(wiring.settings.getUserSetting(QStringLiteral("language")).toString(),
                 QStringLiteral("el"));
        QVERIFY(window.summary().contains(QStringLiteral("selectedLanguage=el")));
        QVERIFY(!window.functionNames().contains(QStringLiteral("showLoader")));

        // A later switch does reload the catalogue, in the new language.
        window.clear();
        wiring.translator.translate(QStringLiteral("en"));
        QVERIFY(window.functionNames().contains(QStringLiteral("showLoader")));
        QCOMPARE(wiring.settings.getUserSetting(QStringLiteral("language")).toString(),
                 QStringLiteral("en"));
    }

    void flowConnectionsReachTheirReceivers()
    {
        BridgeRecorder window;
        AppWiring wiring(options(&window));
        window.clear();

        // A probe that succeeded loads the catalogue.
        emit wiring.internetCheck.afterInternetChecks();
        QVERIFY(window.functionNames().contains(QStringLiteral("showLoader")));

        // A press of synchronise asks for the box; with none the box search
        // shows its screen and the inventory forgets the free space.
        window.clear();
        wiring.userActions.verifySelected();
        QVERIFY(window.functionNames().contains(QStringLiteral("connectDeviceFeedback")));
        QVERIFY(window.summary().contains(QStringLiteral("boxFreeSpace=-1")));
        QCOMPARE(wiring.settings.getUserSetting(QStringLiteral("device_found")).toString(),
                 QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestAppWiring)
#include "tst_appwiring.moc"
