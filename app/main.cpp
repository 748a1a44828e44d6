// Start-up routine: creates every native object once, wires them together,
// publishes them to the window and runs the event loop.

#include "sync/BoxInventory.h"
#include "checks/BoxWatcher.h"
#include "app/BuildConfig.h"
#include "catalogue/Character.h"
#include "app/FrontendCall.h"
#include "checks/InternetCheck.h"
#include "sync/Queue.h"
#include "app/TlsSetup.h"
#include "app/Translator.h"
#include "checks/UsbDeviceFinder.h"
#include "catalogue/UserActions.h"
#include "app/UserSettings.h"
#include "sync/VerifyQueue.h"
#include "sync/VerifyThread.h"
#include "app/WindowGeometry.h"
#include "sync/WriteFileThread.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QScreen>
#include <QUrl>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Fablemoor"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("fablemoor.com"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Fablemoor"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::applicationVersion));
    TlsSetup::addExtraCaCertificates(QByteArray(BuildConfig::extraCaPem));

    QQmlApplicationEngine engine;
    QQmlContext *context = engine.rootContext();

    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    const WindowGeometry geometry =
        WindowGeometry::forAvailableSize(available.width(), available.height());
    context->setContextProperty(QStringLiteral("applicationWidth"), geometry.applicationWidth);
    context->setContextProperty(QStringLiteral("applicationHeight"), geometry.applicationHeight);
    context->setContextProperty(QStringLiteral("initial_width"), geometry.initialWidth);
    context->setContextProperty(QStringLiteral("initial_height"), geometry.initialHeight);
    context->setContextProperty(QStringLiteral("initialX"), geometry.initialX);
    context->setContextProperty(QStringLiteral("initialY"), geometry.initialY);
    context->setContextProperty(QStringLiteral("applicationVersion"),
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

    UserSettings settings;
    Character characterModel;
    FrontendCall frontend;
    frontend.setEngine(&engine);

    Queue syncQueue;
    frontend.connectController(&syncQueue);

    VerifyQueue verifyQueue;
    frontend.connectController(&verifyQueue);
    // The worker thread objects live until the process ends: a run may still
    // be going when the window closes.
    static auto *verifyThread = new VerifyThread;
    verifyThread->setQueue(&verifyQueue);
    static auto *writeFileThread = new WriteFileThread;
    syncQueue.setWriteFileThread(writeFileThread);
    QObject::connect(&syncQueue, SIGNAL(writeFileStart()), writeFileThread, SLOT(start()));
    QObject::connect(writeFileThread, SIGNAL(writeFileComplete()), &syncQueue,
                     SLOT(writeFileComplete()));

    UsbDeviceFinder usbDeviceFinder;
    usbDeviceFinder.setDeviceLabel(QString::fromUtf8(BuildConfig::deviceLabel));
    frontend.connectController(&usbDeviceFinder);
    settings.connectController(&usbDeviceFinder);
    QObject::connect(&usbDeviceFinder, SIGNAL(interruptSync()), &syncQueue, SLOT(interrupt()));

    InternetCheck internetCheck;
    frontend.connectController(&internetCheck);

    UserActions userActions;
    userActions.setBaseUrl(QString::fromUtf8(BuildConfig::serviceBaseUrl));
    userActions.setCharacterModel(&characterModel);
    userActions.setVerifyQueue(&verifyQueue);
    userActions.setQueue(&syncQueue);
    userActions.setVerifyThread(verifyThread);
    frontend.connectController(&userActions);
    settings.connectController(&userActions);
    QObject::connect(&internetCheck, SIGNAL(afterInternetChecks()), &userActions,
                     SLOT(afterInternetChecks()));
    QObject::connect(&userActions, SIGNAL(findDevice()), &usbDeviceFinder, SLOT(findBox()));
    QObject::connect(&userActions, SIGNAL(verifyThreadStart()), verifyThread, SLOT(start()));
    QObject::connect(verifyThread, SIGNAL(verifyCompleted()), &userActions,
                     SLOT(verifyCompleted()));
    QObject::connect(&userActions, SIGNAL(processQueue()), &syncQueue, SLOT(process()));
    QObject::connect(&syncQueue, SIGNAL(syncCompleted()), &userActions, SLOT(syncCompleted()));
    QObject::connect(&syncQueue, SIGNAL(syncInterrupted()), &userActions,
                     SLOT(syncInterrupted()));

    // What is on the box, checked again whenever the box, the grid or a run
    // may have changed it.
    BoxInventory boxInventory;
    boxInventory.setCharacterModel(&characterModel);
    boxInventory.setServiceClient(userActions.serviceClient());
    frontend.connectController(&boxInventory);
    settings.connectController(&boxInventory);
    QObject::connect(&usbDeviceFinder, SIGNAL(boxFound()), &boxInventory, SLOT(boxFound()));
    QObject::connect(&usbDeviceFinder, SIGNAL(boxMissing()), &boxInventory, SLOT(boxMissing()));
    QObject::connect(&userActions, SIGNAL(syncStarted()), &boxInventory, SLOT(syncStarted()));
    QObject::connect(&userActions, SIGNAL(syncStarted()), &usbDeviceFinder, SLOT(syncStarted()));
    QObject::connect(&userActions, SIGNAL(syncEnded()), &boxInventory, SLOT(syncEnded()));
    QObject::connect(&userActions, SIGNAL(syncEnded()), &usbDeviceFinder, SLOT(syncEnded()));

    // A box plugged in or pulled out is noticed without a click.
    BoxWatcher boxWatcher;
    QObject::connect(&boxWatcher, SIGNAL(volumesChanged()), &usbDeviceFinder,
                     SLOT(volumesChanged()));
    boxWatcher.start();

    Translator translator;
    frontend.connectController(&translator);
    settings.connectController(&translator);
    // The first switch must not reload the catalogue: C11 comes after it.
    translator.translate(QStringLiteral("el"));
    QObject::connect(&translator, SIGNAL(afterInternetChecks()), &userActions,
                     SLOT(afterInternetChecks()));

    internetCheck.testInternet();

    context->setContextProperty(QStringLiteral("internetCheck"), &internetCheck);
    context->setContextProperty(QStringLiteral("usbDeviceFinder"), &usbDeviceFinder);
    context->setContextProperty(QStringLiteral("translator"), &translator);
    context->setContextProperty(QStringLiteral("characterModel"), &characterModel);
    context->setContextProperty(QStringLiteral("userActions"), &userActions);
    context->setContextProperty(QStringLiteral("syncQueue"), &syncQueue);

    const int result = QGuiApplication::exec();

    // The thread objects outlive everything, but the objects a running pass
    // or write uses do not: let a started run finish before they go.
    verifyThread->wait();
    writeFileThread->wait();
    return result;
}
