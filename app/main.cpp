// Start-up routine: prepares the application and the window, builds the
// program's wiring, publishes it to the window and runs the event loop.

#include "app/AppWiring.h"
#include "app/SingleInstance.h"
#include "app/TlsSetup.h"
#include "app/WindowGeometry.h"
#include "catalogue/PictureNetworkFactory.h"
#include "core/AppLogging.h"
#include "core/BuildConfig.h"
#include "core/ThreadNiceness.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 always scales for high-DPI screens; Qt 5 only when asked to.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
#endif
    // Qt 5's rounding of fractional scale factors; Qt 6 would pass them through.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    // The window's thread takes a processor first when it wakes, also from
    // the program's own workers.
    ThreadNiceness::favourCallingThread();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Fablemoor"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("fablemoor.com"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Fablemoor"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::applicationVersion));
    TlsSetup::addExtraCaCertificates(QByteArray(BuildConfig::extraCaPem));

    // One copy per session: a second start brings the first one's window
    // forward and ends here, before any window of its own.
    SingleInstance instance;
    if (instance.claim() == SingleInstance::OtherCopyAnswered)
        return 0;

    // The characters' pictures come over https only, within a size and a
    // time, whatever their servers redirect to. Made before the engine, which
    // uses it until its end.
    PictureNetworkFactory pictureNetwork;
    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&pictureNetwork);
    QQmlContext *context = engine.rootContext();

    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    AppWiring::publishGeometry(
        context, WindowGeometry::forAvailableSize(available.width(), available.height()),
        QCoreApplication::applicationVersion());

    const QUrl mainUrl(QStringLiteral("qrc:/main.qml"), QUrl::TolerantMode);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [mainUrl](QObject *object, const QUrl &url) {
            if (!object && url == mainUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    engine.load(mainUrl);
    if (!engine.rootObjects().isEmpty())
        instance.setWindow(qobject_cast<QWindow *>(engine.rootObjects().constFirst()));

    AppWiring::Options options;
    options.engine = &engine;
    AppWiring wiring(options);

    wiring.startInternetCheck();

    // Published only now: the window was created without them.
    wiring.publishTo(context);

    const int result = QGuiApplication::exec();

    // The thread objects outlive everything, but the objects a running pass
    // or write uses do not. Whatever runs is stopped and waited for, briefly:
    // a window closed in the middle of a run ends the program at once.
    if (!wiring.waitForThreads()) {
        // A thread is still inside a read or flush of a slow box and uses the
        // objects that the normal return would destroy: end without
        // destroying them. A temporary file left behind is removed by the
        // next run.
        qCWarning(lcApp) << "a worker thread did not stop in time; leaving at once";
        std::fflush(nullptr);
        std::quick_exit(result);
    }
    return result;
}
