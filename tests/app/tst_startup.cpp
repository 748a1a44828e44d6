#include "app/WindowGeometry.h"
#include "tests/support/StandIn.h"

#include <QProcess>
#include <QtTest>

// Runs the real start-up routine as a process, with a stand-in main window,
// and reads what it reports.
class TestStartup : public QObject
{
    Q_OBJECT

    static QProcessEnvironment environment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        // Both stand-in windows are "qrc:/main.qml" of an application of the
        // same name; files checked out in the same second would share one
        // entry of the QML disk cache and run each other's document.
        env.insert(QStringLiteral("QML_DISABLE_DISK_CACHE"), QStringLiteral("1"));
        return env;
    }

    static QStringList probeLog(const QStringList &args, int *exitCode)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(PROBE_MAIN), args);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        *exitCode = process.exitCode();
        QStringList lines;
        for (const QByteArray &line : process.readAll().split('\n')) {
            const int at = line.indexOf("probe ");
            if (at >= 0)
                lines << QString::fromUtf8(line.mid(at + 6)).trimmed();
            // A connection of the wiring that did not resolve.
            if (line.contains("connection not made"))
                lines << QStringLiteral("wiring ") + QString::fromUtf8(line).trimmed();
        }
        return lines;
    }

private slots:
    void mainDocumentThatCannotBeCreatedExitsWithMinusOne()
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(BROKEN_MAIN), QStringList());
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 255); // -1 as a process exit status
    }

    void windowSeesGeometryLanguageAndObjectsInOrder()
    {
        int exitCode = -2;
        const QStringList log = probeLog({QStringLiteral("1500")}, &exitCode);
        QCOMPARE(exitCode, 0);

        // The six objects do not exist while the window is created, and do
        // once the event loop runs.
        QVERIFY2(
            log.contains(QStringLiteral(
                "during-creation undefined,undefined,undefined,undefined,undefined,undefined")),
            qPrintable(log.join('\n')));
        QVERIFY2(
            log.contains(QStringLiteral("after-start object,object,object,object,object,object")),
            qPrintable(log.join('\n')));

        // The offscreen platform's screen: 800 x 600 on Qt 5, 800 x 800 on Qt 6.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        const WindowGeometry g = WindowGeometry::forAvailableSize(800, 800);
#else
        const WindowGeometry g = WindowGeometry::forAvailableSize(800, 600);
#endif
        const QString geometry = QStringLiteral("geometry %1,%2,%3,%4,1024,768,1.0.0")
                                     .arg(g.initialWidth)
                                     .arg(g.initialHeight)
                                     .arg(g.initialX)
                                     .arg(g.initialY);
        QVERIFY2(log.contains(geometry), qPrintable(log.join('\n')));

        // The initial switch to Greek reaches the window...
        const int language = log.indexOf(QStringLiteral("selectedLanguage el"));
        QVERIFY(language >= 0);
        QVERIFY(log.contains(QStringLiteral("santaTitle images/vad-areri-el.png")));
        QVERIFY(log.contains(QStringLiteral("myStoriesTitle images/my-stories-el.png")));
        // ...and starts no catalogue load: with no service reachable, the only
        // path to a load would be the language switch.
        QVERIFY2(log.contains(QStringLiteral("internetError")), qPrintable(log.join('\n')));
        QVERIFY2(!log.contains(QStringLiteral("showLoader")), qPrintable(log.join('\n')));

        // Every connection of the program's wiring resolved.
        QVERIFY2(log.filter(QRegularExpression(QStringLiteral("^wiring "))).isEmpty(),
                 qPrintable(log.join('\n')));
    }

    void successfulProbeLoadsTheCatalogueOnce()
    {
        // The build's service address points at this port.
        StandIn service;
        QVERIFY2(service.start(QUrl(QStringLiteral(SERVICE_URL)).port()),
                 qPrintable(service.errorString()));

        int exitCode = -2;
        const QStringList log = probeLog({QStringLiteral("30000"), QStringLiteral("2")}, &exitCode);
        QCOMPARE(exitCode, 0);
        QVERIFY2(!log.contains(QStringLiteral("internetError")), qPrintable(log.join('\n')));
        // One catalogue and one custom-character request, from the probe only.
        QCOMPARE(log.count(QStringLiteral("showLoader")), 2);
        QCOMPARE(log.count(QStringLiteral("hideLoader")), 2);

        QStringList targets;
        for (const QJsonValue &r : service.requests())
            targets << r.toObject().value(QStringLiteral("target")).toString();
        targets.sort();
        QCOMPARE(targets,
                 QStringList({"/", "/api/v1/characters?language_code=el",
                              "/api/v1/characters?language_code=el&joker=1"}));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
