/*
 * Serves HTTP answers that a test sets up per path, on the loopback address. serve(), redirect()
 * and announce() each store an Answer under a path, replacing any earlier one. Each connection's
 * bytes are gathered until the headers end. answer() then looks the path up at that moment, writes
 * the head and sends the body as the mode says. Held connections wait in m_held until sendMore()
 * or release() feeds them. A path with no Answer gets a 404 with an empty body.
 */
#include "tests/sync/AudioServer.h"

#include <QHostAddress>

AudioServer::AudioServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &AudioServer::onConnection);
}

bool AudioServer::listen()
{
    // Port 0 lets the system pick a free port; url() reads that port back, so it only gives a
    // usable address after listen() succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString AudioServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void AudioServer::serve(const QString &path, const QByteArray &body, int status, Mode mode,
                        int heldBytes)
{
    Answer a;
    a.status = status;
    a.body = body;
    a.mode = mode;
    a.heldBytes = heldBytes;
    m_answers.insert(path, a);
}

void AudioServer::redirect(const QString &path, const QString &location, int status)
{
    Answer a;
    a.status = status;
    // No body, and the mode stays Normal, so the head says Content-Length: 0.
    a.location = location.toUtf8();
    m_answers.insert(path, a);
}

void AudioServer::announce(const QString &path, qint64 length, const QByteArray &body)
{
    Answer a;
    a.status = 200;
    a.body = body;
    a.mode = Hold;
    // The whole body goes out at once and the kept rest is empty, while the length promises more.
    // For example, length 5000 with a body of 1000 leaves the client waiting for 4000 bytes.
    a.heldBytes = body.size();
    a.announced = length;
    m_answers.insert(path, a);
}

void AudioServer::release()
{
    // m_held is emptied before any socket is touched, so heldCount() reads 0 at once and the loop
    // runs over a snapshot.
    const QList<Held> held = m_held;
    m_held.clear();
    for (const Held &h : held) {
        // Each socket deletes itself once the client disconnects, and its QPointer then reads
        // null.
        if (!h.socket)
            continue;
        h.socket->write(h.rest);
        h.socket->disconnectFromHost();
    }
}

void AudioServer::sendMore(int bytes)
{
    for (Held &h : m_held) {
        if (!h.socket)
            continue;
        // A kept rest of 3000 bytes and a bytes value of 100 write bytes 0..99 and leave 2900.
        // Entries stay in m_held even when empty, and their connections stay open until release().
        h.socket->write(h.rest.left(bytes));
        h.rest.remove(0, bytes);
    }
}

void AudioServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // A request may arrive over several reads. Only the request line is parsed: "GET /f0
            // HTTP/1.1" gives "/f0", and a missing part gives an empty path.
            QByteArray &buffer = m_pending[socket];
            buffer += socket->readAll();
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> firstLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
            m_pending.remove(socket);
            answer(socket, QString::fromLatin1(firstLine.value(1)));
        });
    }
}

void AudioServer::answer(QTcpSocket *socket, const QString &path)
{
    m_requested << path;
    const Answer a = m_answers.value(path);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) +
        " X\r\n"
        "Connection: close\r\nContent-Type: application/octet-stream\r\n";
    if (!a.location.isEmpty())
        head += "Location: " + a.location + "\r\n";
    // Drop also announces the whole body, so the client sees the body end short.
    if (a.mode != NoLength && a.mode != HoldNoLength)
        head += "Content-Length: " +
            QByteArray::number(a.announced >= 0 ? a.announced : qint64(a.body.size())) + "\r\n";
    head += "\r\n";
    socket->write(head);
    switch (a.mode) {
    case Normal:
    case NoLength:
        socket->write(a.body);
        socket->disconnectFromHost();
        break;
    case Hold:
    case HoldNoLength:
        socket->write(a.body.left(a.heldBytes));
        m_held.append({socket, a.body.mid(a.heldBytes)});
        break;
    case Drop:
        socket->write(a.body.left(a.heldBytes));
        // abort() would otherwise throw away the unsent part of the write buffer.
        socket->flush();
        socket->abort();
        break;
    }
}
