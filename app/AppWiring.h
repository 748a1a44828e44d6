#pragma once

#include "app/FrontendCall.h"
#include "app/Translator.h"
#include "app/UserSettings.h"
#include "box/BoxInventory.h"
#include "catalogue/Character.h"
#include "catalogue/UserActions.h"
#include "checks/BoxEjector.h"
#include "checks/BoxWatcher.h"
#include "checks/InternetCheck.h"
#include "checks/UsbDeviceFinder.h"
#include "core/BuildConfig.h"
#include "sync/Queue.h"
#include "sync/SyncRun.h"
#include "sync/VerifyQueue.h"

#include <QString>
#include <QStringList>

class QObject;
class QQmlApplicationEngine;
class QQmlContext;
class VerifyThread;
class WriteFileThread;
struct WindowGeometry;

// The program's native objects, created once in a fixed order and joined to
// each other: the one place that says which object talks to which. main()
// and the test rigs build the same wiring, so a test runs on the connections
// the program has.
//
// Connections are made by signature; one that does not resolve is logged at
// critical level and kept in failedConnections().
class AppWiring
{
public:
    struct Options
    {
        // The window the bridge acts on; none: the bridge's calls have no
        // target.
        QQmlApplicationEngine *engine = nullptr;
        // Receives every controller's bridge signals in place of the bridge
        // (a recording window); it needs the bridge's slots.
        QObject *window = nullptr;
        QString serviceBaseUrl = QString::fromUtf8(BuildConfig::serviceBaseUrl);
        QString deviceLabel = QString::fromUtf8(BuildConfig::deviceLabel);
        // Where the box search gets the mounted volumes; the system's if empty.
        UsbDeviceFinder::VolumeSource volumeSource;
        // Whether the box watcher watches the system's mount table.
        bool watchVolumes = true;
        // Whether the box check asks the service for the grid's files; without
        // it the check only publishes the free space (for rigs that count
        // the requests of a run).
        bool boxCheckAsksService = true;
        // The thread objects stay until the process ends (a run may still be
        // going when the window closes); otherwise they go with the wiring,
        // after their runs.
        bool threadsOutliveWiring = true;
    };

    explicit AppWiring(const Options &options);
    ~AppWiring();

    AppWiring(const AppWiring &) = delete;
    AppWiring &operator=(const AppWiring &) = delete;

    // Starts the first connectivity probe.
    void startInternetCheck();
    // Publishes the six objects the window uses.
    void publishTo(QQmlContext *context);
    // For the end of the event loop: stops what runs (a verification pass
    // before its next file, the download under way, the writer's files not
    // yet renamed into place, their temporary files removed, the box check
    // and a removal before their next file) and waits for the threads, at
    // most timeoutMs in all. False when a thread is still in
    // a read or flush of the box: the objects it uses must then stay. One
    // second, because leaving waits once more for the box's answer to the
    // call under way (a slow box's driver takes up to 0.7 s for one).
    bool waitForThreads(int timeoutMs = 1000);

    // Publishes the six window objects under their names, in their order.
    static void publishObjects(QQmlContext *context, QObject *internetCheck,
                               QObject *usbDeviceFinder, QObject *translator,
                               QObject *characterModel, QObject *userActions, QObject *syncQueue);
    // Publishes the window's geometry and the version, before the window is
    // loaded.
    static void publishGeometry(QQmlContext *context, const WindowGeometry &geometry,
                                const QString &version);

    // Every connection of the wiring that did not resolve.
    QStringList failedConnections() const { return m_failed; }

private:
    void connect(const QObject *sender, const char *signal, const QObject *receiver,
                 const char *method);
    void connectBridge(QObject *controller);
    void connectDetail(QObject *controller);
    void connectSettings(QObject *controller);

    Options m_options;
    QStringList m_failed;

public:
    // In creation order; destroyed in reverse.
    UserSettings settings;
    Character characterModel;
    FrontendCall frontend;
    Queue syncQueue;
    VerifyQueue verifyQueue;
    VerifyThread *const verifyThread;
    WriteFileThread *const writeFileThread;
    UsbDeviceFinder usbDeviceFinder;
    InternetCheck internetCheck;
    UserActions userActions;
    // What userActions hands each synchronisation to; uses its client.
    SyncRun syncRun{userActions.serviceClient()};
    BoxInventory boxInventory;
    BoxWatcher boxWatcher;
    BoxEjector boxEjector;
    Translator translator;
};
