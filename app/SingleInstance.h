#pragma once

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

class QLocalServer;

// One copy of the program per user session. The first copy holds a lock in
// the user's runtime folder and listens beside it; a later start finds the
// lock, asks that copy to bring its window forward, and ends before it shows
// anything. A copy that does not answer in time counts as gone, as does a
// lock left by a copy that ended without letting go of it: the start then
// goes on as the only copy.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // folder: where the lock and the socket live; the user's runtime folder
    // when empty.
    explicit SingleInstance(const QString &folder = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    enum Outcome {
        OnlyCopy, // this start goes on
        OtherCopyAnswered, // another copy has brought its window forward
    };
    // Takes the lock, or asks the copy that holds it to come forward, waiting
    // at most answerTimeoutMs for its answer.
    Outcome claim(int answerTimeoutMs = 2000);

    // The window that later starts bring forward.
    void setWindow(QWindow *window) { m_window = window; }

    // Restores, shows, raises and activates the window.
    static void bringForward(QWindow *window);

    QString lockPath() const;
    QString socketPath() const;

signals:
    // A later start asked for the window (after it has been brought forward).
    void raiseRequested();

private:
    enum class Ask { Answered, NoAnswer, NobodyListening };
    Ask askToRaise(int timeoutMs);
    void listen();
    void answer();

    QString m_folder;
    QLockFile *m_lock = nullptr;
    QLocalServer *m_server = nullptr;
    QPointer<QWindow> m_window;
};
