#pragma once

#include "box/BoxCleaner.h"
#include "box/BoxFileCheck.h"
#include "box/BoxIdentity.h"
#include "box/RemovalLists.h"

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
class ServiceClient;

// Removes one character's stories from the box on a worker thread: the plan
// comes from what the inventory's last check found, once every list that
// may name one of its files is known, and the window is told when not
// everything could be removed.
class BoxRemoval : public QObject
{
    Q_OBJECT
public:
    using File = BoxFileCheck::File;
    using Files = QHash<int, QList<File>>;

    explicit BoxRemoval(QObject *parent = nullptr);

    void setServiceClient(ServiceClient *client) { m_lists.setServiceClient(client); }

    // The plan of a removal: the character's files found on the box (files,
    // as last checked) that no other list names (lists, the service's files
    // by character; alsoNamed, those of lists not told apart by character).
    // Unless every list that may name a file is known (customKnown: the
    // custom character's too), only files in the character's own folder go.
    static BoxCleaner::Plan plan(int characterId, const QString &root, const Files &lists,
                                 const Files &files, const QList<File> &alsoNamed = {},
                                 bool customKnown = false);

    // What a removal starts from: the inventory's knowledge of the box.
    struct Request
    {
        int characterId = 0;
        QString root;
        QString language;
        Files lists; // the lists known, by character
        QList<File> files; // the character's files as the check found them
        BoxIdentity box; // the box that check found them on
        QList<int> unknownIds; // characters of the grid whose list is not known
        QStringList codes; // the custom codes entered
    };
    // Asks for every list the request lacks (unknownIds together, each code
    // on its own), then carries out the plan on a worker thread; when the
    // characters' lists cannot be had, nothing is removed and the window
    // says so. finished() follows in any case.
    void request(const Request &request);
    // Ends a removal still asking for lists (the box went): finished()
    // follows. One under way on the box is left to end.
    void drop();

    // From request() (or start()) to finished().
    bool isRunning() const { return m_running; }
    // Carries plan out on a worker thread; finished() follows.
    void start(const BoxCleaner::Plan &plan);
    // Called on the worker thread before each file is looked at (tests).
    void setHook(std::function<void(const QString &)> hook) { m_hook = hook; }
    // Waits for a removal under way until deadline (see BoxFileCheck);
    // false when it still runs.
    bool waitForWorker(const QDeadlineTimer &deadline);
    // Asks a removal under way to stop before its next file; one still
    // asking for lists never starts (the program is ending).
    void stop();

signals:
    void callFunctionWithTwoParams(QString functionName, QVariant firstParameter,
                                   QVariant secondParameter);
    // The removal is under way from here on.
    void started();
    // boxGone: another box, or none, was found at the box's folder.
    void finished(int characterId, bool succeeded, bool boxGone);

private:
    void listsGathered(bool charactersKnown, bool codesKnown, const QList<File> &files);

    RemovalLists m_lists;
    Request m_request;
    bool m_running = false;
    QPointer<QThread> m_worker;
    std::shared_ptr<std::atomic_bool> m_stop;
    bool m_stopped = false;
    std::function<void(const QString &)> m_hook;
};
