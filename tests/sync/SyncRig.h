#pragma once

#include "app/AppWiring.h"
#include "sync/VerifyThread.h"
#include "sync/WriteFileThread.h"
#include "tests/support/BridgeRecorder.h"

#include <QJsonObject>
#include <QStringList>

// The program's wiring, with a recording window in place of the real one,
// no watcher of the mount table (the tests change the box themselves) and a
// box check that does not ask the service (the tests count a run's requests).
// The box search sees either the system's volumes or the folder a test names
// as the box.
class SyncRig
{
public:
    explicit SyncRig(const QString &baseUrl);
    ~SyncRig(); // lets running threads end

    // The box search finds a box with this root (empty: no box at all).
    void useFolderAsBox(const QString &root);
    // The box search looks at the system's mounted volumes.
    void useSystemVolumes();

    // Adds a grid row per characterId and selects it.
    void select(const QList<int> &characterIds);

    // Presses synchronise and waits for the run's closing message. False when
    // the run did not end in time.
    bool synchronise(int timeoutMs = 120000);
    // Waits for the closing message of a run already started.
    bool waitForEnd(int timeoutMs = 120000);

    // Forgets the window calls recorded so far.
    void clearWindow()
    {
        window.clear();
        m_endsSeen = 0;
    }

    // The window calls since the last clear, without the moving bars: "name"
    // or "name:arg|arg"; progress resets show as "updateProgressBar(0)",
    // properties as "name=value".
    QStringList milestones() const;
    // The last "success" or "error" as "name:title|message".
    QString outcome() const;

    BridgeRecorder window;
    AppWiring wiring;
    // The objects of the wiring the tests use.
    UserSettings &settings;
    Character &model;
    Queue &queue;
    VerifyQueue &verifyQueue;
    VerifyThread &verifyThread;
    WriteFileThread &writer;
    UsbDeviceFinder &finder;
    UserActions &actions;

private:
    int m_nextRow = 1;
    int m_endsSeen = 0;
};
