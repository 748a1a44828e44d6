#pragma once

#include "sync/BoxCleaner.h"
#include "sync/BoxFileCheck.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

class QDeadlineTimer;
class QThread;

// Removes one character's stories from the box on a worker thread: the plan
// comes from what the inventory's last check found, and the window is told
// when not everything could be removed.
class BoxRemoval : public QObject
{
    Q_OBJECT
public:
    using Files = QHash<int, QList<BoxFileCheck::File>>;

    explicit BoxRemoval(QObject *parent = nullptr);

    // The plan of a removal: the character's files found on the box (files,
    // as last checked) that no other character lists (lists, the service's
    // files by character).
    static BoxCleaner::Plan plan(int characterId, const QString &root, const Files &lists,
                                 const Files &files);

    bool isRunning() const { return m_running; }
    // Carries plan out on a worker thread; finished() follows.
    void start(const BoxCleaner::Plan &plan);
    // Called on the worker thread before each file is looked at (tests).
    void setHook(std::function<void(const QString &)> hook) { m_hook = hook; }
    // Waits for a removal under way until deadline (see BoxFileCheck);
    // false when it still runs.
    bool waitForWorker(const QDeadlineTimer &deadline);
    // Asks a removal under way to stop before its next file.
    void stop();

signals:
    void callFunctionWithTwoParams(QString functionName, QVariant firstParameter,
                                   QVariant secondParameter);
    // The removal is under way from here on.
    void started();
    // boxGone: another box, or none, was found at the box's folder.
    void finished(int characterId, bool succeeded, bool boxGone);

private:
    bool m_running = false;
    QPointer<QThread> m_worker;
    std::shared_ptr<std::atomic_bool> m_stop;
    std::function<void(const QString &)> m_hook;
};
