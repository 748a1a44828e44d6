#include "app/SingleInstance.h"

#include "core/AppLogging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

const QByteArray askRaise = QByteArrayLiteral("raise\n");
const QByteArray answerRaised = QByteArrayLiteral("raised\n");

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent),
      m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                : folder)
{ }

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    delete m_lock; // lets go of the lock
}

QString SingleInstance::lockPath() const
{
    return m_folder + QStringLiteral("/fablemoor.lock");
}

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/fablemoor.socket");
}

SingleInstance::Outcome SingleInstance::claim(int answerTimeoutMs)
{
    if (m_folder.isEmpty()) {
        qCWarning(lcApp) << "no runtime folder: another copy of the program cannot be found";
        return OnlyCopy;
    }
    if (!m_lock) {
        m_lock = new QLockFile(lockPath());
        // Only a holder that has ended makes a lock stale, never its age.
        m_lock->setStaleLockTime(0);
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (m_lock->tryLock(0)) {
            listen();
            return OnlyCopy;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            qCWarning(lcApp) << "cannot lock" << lockPath() << "- going on without";
            return OnlyCopy;
        }
        // Our own number in a lock we do not hold: left by a copy that ran
        // in another process namespace (its number was not seen as taken).
        qint64 holder = 0;
        if (m_lock->getLockInfo(&holder, nullptr, nullptr) &&
            holder == QCoreApplication::applicationPid())
            break;
        const int left = answerTimeoutMs - int(clock.elapsed());
        if (left <= 0)
            break;
        const Ask asked = askToRaise(left);
        if (asked == Ask::Answered)
            return OtherCopyAnswered;
        if (asked == Ask::NoAnswer)
            break;
        // Nobody listens yet: a copy between its lock and its socket, or one
        // that ended while its number went to another process. Look again.
        QThread::msleep(50);
    }
    qCWarning(lcApp) << "the copy holding" << lockPath()
                     << "did not answer; going on as the only copy";
    // A holder that still runs keeps its own lock on the old file: take the
    // name over.
    if (!m_lock->removeStaleLockFile())
        QFile::remove(lockPath());
    if (!m_lock->tryLock(0))
        qCWarning(lcApp) << "cannot take over" << lockPath();
    listen();
    return OnlyCopy;
}

SingleInstance::Ask SingleInstance::askToRaise(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    auto left = [&clock, timeoutMs] { return std::max(0, timeoutMs - int(clock.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(left()))
        return Ask::NobodyListening;
    socket.write(askRaise);
    if (!socket.waitForBytesWritten(left()))
        return Ask::NoAnswer;
    while (!socket.canReadLine()) {
        if (left() == 0 || !socket.waitForReadyRead(left()))
            return Ask::NoAnswer;
    }
    return socket.readLine(64) == answerRaised ? Ask::Answered : Ask::NoAnswer;
}

void SingleInstance::listen()
{
    // Held the lock: whatever is at the socket's name is a leftover.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    if (!m_server->listen(socketPath()))
        qCWarning(lcApp) << "cannot listen at" << socketPath() << m_server->errorString();
}

void SingleInstance::answer()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A caller that says nothing is not waited for.
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            if (socket->readLine(64) == askRaise) {
                qCInfo(lcApp) << "another start asked for the window";
                bringForward(m_window);
                emit raiseRequested();
                socket->write(answerRaised);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

void SingleInstance::bringForward(QWindow *window)
{
    if (!window)
        return;
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->setVisible(true);
    window->raise();
    window->requestActivate();
}
