#include "app/AppWiring.h"

#include "app/WindowGeometry.h"
#include "core/CheckedConnect.h"
#include "sync/VerifyThread.h"
#include "sync/WriteFileThread.h"

#include <QDeadlineTimer>
#include <QList>
#include <QQmlContext>
#include <QThread>

namespace {

// Thread objects that stay until the process ends, held where they remain
// reachable after the wiring is gone (the list itself is never freed).
QList<QThread *> &lastingThreads()
{
    static auto *threads = new QList<QThread *>;
    return *threads;
}

} // namespace

AppWiring::AppWiring(const Options &options)
    : m_options(options), verifyThread(new VerifyThread), writeFileThread(new WriteFileThread)
{
    if (m_options.threadsOutliveWiring)
        lastingThreads() << verifyThread << writeFileThread;

    frontend.setEngine(m_options.engine);

    connectBridge(&syncQueue);
    connectDetail(&syncQueue);

    connectBridge(&verifyQueue);
    verifyThread->setQueue(&verifyQueue);
    syncQueue.setWriteFileThread(writeFileThread);
    connect(&syncQueue, SIGNAL(writeFileStart()), writeFileThread, SLOT(start()));
    connect(writeFileThread, SIGNAL(writeFileComplete()), &syncQueue, SLOT(writeFileComplete()));

    usbDeviceFinder.setDeviceLabel(m_options.deviceLabel);
    if (m_options.volumeSource)
        usbDeviceFinder.setVolumeSource(m_options.volumeSource);
    connectBridge(&usbDeviceFinder);
    connectSettings(&usbDeviceFinder);
    connect(&usbDeviceFinder, SIGNAL(interruptSync()), &syncQueue, SLOT(interrupt()));

    connectBridge(&internetCheck);

    userActions.setSyncPlanning(&syncRun);
    userActions.setBaseUrl(m_options.serviceBaseUrl);
    userActions.setCharacterModel(&characterModel);
    userActions.setVerifyQueue(&verifyQueue);
    userActions.setQueue(&syncQueue);
    userActions.setVerifyThread(verifyThread);
    connectBridge(&userActions);
    connectDetail(&userActions);
    connectSettings(&userActions);
    connect(&internetCheck, SIGNAL(afterInternetChecks()), &userActions,
            SLOT(afterInternetChecks()));
    connect(&userActions, SIGNAL(findDevice()), &usbDeviceFinder, SLOT(findBox()));
    connect(&userActions, SIGNAL(verifyThreadStart()), verifyThread, SLOT(start()));
    connect(verifyThread, SIGNAL(verifyCompleted()), &userActions, SLOT(verifyCompleted()));
    connect(&userActions, SIGNAL(processQueue()), &syncQueue, SLOT(process()));
    connect(&syncQueue, SIGNAL(syncCompleted()), &userActions, SLOT(syncCompleted()));
    connect(&syncQueue, SIGNAL(syncInterrupted()), &userActions, SLOT(syncInterrupted()));

    // What is on the box, checked again whenever the box, the grid or a run
    // may have changed it.
    boxInventory.setCharacterModel(&characterModel);
    boxInventory.setServiceClient(m_options.boxCheckAsksService ? userActions.serviceClient()
                                                                : nullptr);
    connectBridge(&boxInventory);
    connectSettings(&boxInventory);
    // The lists of each character's files name the characters of a run's
    // files where the audio list does not.
    syncRun.setFileCharacters(SyncReport::fromInventory(&boxInventory));
    connect(&usbDeviceFinder, SIGNAL(boxFound()), &boxInventory, SLOT(boxFound()));
    connect(&usbDeviceFinder, SIGNAL(boxMissing()), &boxInventory, SLOT(boxMissing()));
    connect(&userActions, SIGNAL(syncStarted()), &boxInventory, SLOT(syncStarted()));
    connect(&userActions, SIGNAL(syncStarted()), &usbDeviceFinder, SLOT(syncStarted()));
    connect(&userActions, SIGNAL(syncEnded()), &boxInventory, SLOT(syncEnded()));
    connect(&userActions, SIGNAL(customCodeChanged(QString)), &boxInventory,
            SLOT(setCustomCode(QString)));
    connect(&userActions, SIGNAL(syncEnded()), &usbDeviceFinder, SLOT(syncEnded()));
    // Removing stories from the box and a run never overlap.
    QObject::connect(&boxInventory, &BoxInventory::removalStarted, &userActions,
                     [this] { userActions.setBoxBusy(true); });
    QObject::connect(&boxInventory, &BoxInventory::removalFinished, &userActions,
                     [this] { userActions.setBoxBusy(false); });

    // Ejecting waits for no run and no removal.
    connectBridge(&boxEjector);
    connectSettings(&boxEjector);
    connect(&usbDeviceFinder, SIGNAL(boxFound()), &boxEjector, SLOT(boxFound()));
    connect(&usbDeviceFinder, SIGNAL(boxMissing()), &boxEjector, SLOT(boxMissing()));
    connect(&userActions, SIGNAL(syncStarted()), &boxEjector, SLOT(syncStarted()));
    connect(&userActions, SIGNAL(syncEnded()), &boxEjector, SLOT(syncEnded()));
    connect(&boxInventory, SIGNAL(removalStarted()), &boxEjector, SLOT(removalStarted()));
    connect(&boxInventory, SIGNAL(removalFinished(int, bool)), &boxEjector,
            SLOT(removalFinished()));

    // A box plugged in or pulled out is noticed without a click.
    connect(&boxWatcher, SIGNAL(volumesChanged()), &usbDeviceFinder, SLOT(volumesChanged()));
    if (m_options.watchVolumes)
        boxWatcher.start();

    connectBridge(&translator);
    connectSettings(&translator);
    // The first switch reaches the window and the store but must not reload
    // the catalogue, so the translator's reload request is joined after it.
    translator.translate(QStringLiteral("el"));
    connect(&translator, SIGNAL(afterInternetChecks()), &userActions, SLOT(afterInternetChecks()));
}

AppWiring::~AppWiring()
{
    if (m_options.threadsOutliveWiring)
        return;
    // The rigs destroy the thread objects with the wiring, so they must have
    // ended; their runs are short.
    waitForThreads();
    verifyThread->wait();
    writeFileThread->wait();
    delete verifyThread;
    delete writeFileThread;
}

void AppWiring::startInternetCheck()
{
    internetCheck.testInternet();
}

void AppWiring::publishTo(QQmlContext *context)
{
    publishObjects(context, &internetCheck, &usbDeviceFinder, &translator, &characterModel,
                   &userActions, &syncQueue);
    // What removing a character's stories from the box involves, and doing it.
    context->setContextProperty(QStringLiteral("boxInventory"), &boxInventory);
    // Unmounting the box and powering it off, for unplugging.
    context->setContextProperty(QStringLiteral("boxEjector"), &boxEjector);
}

bool AppWiring::waitForThreads(int timeoutMs)
{
    // Nothing delivers another byte or report once the event loop has ended,
    // so nothing may be waited for that needs one: the pass is asked to stop,
    // the download is dropped (the writer gets no more of it), and the writer
    // drops what it holds.
    verifyThread->stopProcess();
    syncQueue.clear();
    writeFileThread->dropAll();
    // Bounded: a pass ends after the file it is reading, and the writer after
    // the write or flush under way, which a slow or failing box can stretch
    // without limit; the box check and a removal likewise end after their
    // file.
    QDeadlineTimer deadline(timeoutMs);
    const bool inventoryEnded = boxInventory.stopWorkers(deadline);
    const bool verifyEnded = verifyThread->wait(deadline);
    const bool writerEnded = writeFileThread->wait(deadline);
    return verifyEnded && writerEnded && inventoryEnded;
}

void AppWiring::publishObjects(QQmlContext *context, QObject *internetCheck,
                               QObject *usbDeviceFinder, QObject *translator,
                               QObject *characterModel, QObject *userActions, QObject *syncQueue)
{
    context->setContextProperty(QStringLiteral("internetCheck"), internetCheck);
    context->setContextProperty(QStringLiteral("usbDeviceFinder"), usbDeviceFinder);
    context->setContextProperty(QStringLiteral("translator"), translator);
    context->setContextProperty(QStringLiteral("characterModel"), characterModel);
    context->setContextProperty(QStringLiteral("userActions"), userActions);
    context->setContextProperty(QStringLiteral("syncQueue"), syncQueue);
}

void AppWiring::publishGeometry(QQmlContext *context, const WindowGeometry &geometry,
                                const QString &version)
{
    context->setContextProperty(QStringLiteral("applicationWidth"), geometry.applicationWidth);
    context->setContextProperty(QStringLiteral("applicationHeight"), geometry.applicationHeight);
    context->setContextProperty(QStringLiteral("initial_width"), geometry.initialWidth);
    context->setContextProperty(QStringLiteral("initial_height"), geometry.initialHeight);
    context->setContextProperty(QStringLiteral("initialX"), geometry.initialX);
    context->setContextProperty(QStringLiteral("initialY"), geometry.initialY);
    context->setContextProperty(QStringLiteral("applicationVersion"), version);
}

void AppWiring::connect(const QObject *sender, const char *signal, const QObject *receiver,
                        const char *method)
{
    checkedConnect(sender, signal, receiver, method, &m_failed);
}

void AppWiring::connectBridge(QObject *controller)
{
    if (m_options.window)
        FrontendCall::connectBridge(controller, m_options.window, &m_failed);
    else
        frontend.connectController(controller, &m_failed);
}

// The detail line's reports reach the window the way the bridge's calls do;
// a recording window hears them only where it has a slot of their own, so
// that its record of the bridge's calls stays that.
void AppWiring::connectDetail(QObject *controller)
{
    if (!m_options.window) {
        connect(controller, SIGNAL(detail(QString, QVariant)), &frontend,
                SLOT(callFunctionWithParam(QString, QVariant)));
    } else if (m_options.window->metaObject()->indexOfSlot("detail(QString,QVariant)") >= 0) {
        connect(controller, SIGNAL(detail(QString, QVariant)), m_options.window,
                SLOT(detail(QString, QVariant)));
    }
}

void AppWiring::connectSettings(QObject *controller)
{
    settings.connectController(controller, &m_failed);
}
