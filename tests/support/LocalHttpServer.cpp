/*
 * Parses requests from raw TCP bytes into m_requests and leaves them unanswered until a test calls
 * respond, respondRaw or respondEndless by index. onReadyRead keeps a per-socket buffer in
 * m_pending and appends one Request for each complete head and body. Each Request keeps a guarded
 * pointer to its socket, and the socket deletes itself on disconnect.
 */
#include "tests/support/LocalHttpServer.h"

#include <QHostAddress>

// Searches the headers in order, so when a header is repeated the first one sent wins.
QByteArray LocalHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

bool LocalHttpServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

LocalHttpServer::LocalHttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
}

bool LocalHttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString LocalHttpServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

int LocalHttpServer::find(const QString &targetPart) const
{
    for (int i = 0; i < m_requests.size(); ++i)
        if (m_requests.at(i).target.contains(targetPart))
            return i;
    return -1;
}

bool LocalHttpServer::closedByClient(int i) const
{
    const QPointer<QTcpSocket> &socket = m_requests.at(i).socket;
    // The QPointer turns null once the disconnected socket has been deleted, so both cases count
    // as closed.
    return !socket || socket->state() == QAbstractSocket::UnconnectedState;
}

void LocalHttpServer::respond(int i, const QByteArray &body, int status,
                              const QByteArray &contentType)
{
    Request &request = m_requests[i];
    // Marked answered even when the socket is already gone, so the test still sees the request as
    // handled.
    request.answered = true;
    if (!request.socket)
        return;
    // The reason phrase is always "Status". The Content-Length tells the client how many body
    // bytes to expect before the close.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    request.socket->write(out);
    // Qt closes the connection only after the bytes written above have gone out.
    request.socket->disconnectFromHost();
}

void LocalHttpServer::respondRaw(int i, const QByteArray &bytes)
{
    Request &request = m_requests[i];
    request.answered = true;
    if (!request.socket)
        return;
    request.socket->write(bytes);
    request.socket->disconnectFromHost();
}

void LocalHttpServer::respondEndless(int i, const QByteArray &filler)
{
    Request &request = m_requests[i];
    request.answered = true;
    QTcpSocket *socket = request.socket;
    if (!socket)
        return;
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
    // Keeps a few chunks in flight; stops once the client has gone.
    auto more = [this, socket, filler] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * filler.size()) {
            socket->write(filler);
            m_endlessSent += filler.size();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

void LocalHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &LocalHttpServer::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LocalHttpServer::onReadyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    // Bytes from one socket accumulate here until a whole request has arrived.
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();

    // One request per connection is all these tests need; keep-alive reuse
    // would only add more requests after it.
    for (;;) {
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Splitting on newline and then trimming each line drops the carriage returns.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = QString::fromLatin1(start.value(0));
        request.target = QString::fromLatin1(start.value(1));
        qsizetype length = 0;
        for (int l = 1; l < lines.size(); ++l) {
            const QByteArray line = lines.at(l).trimmed();
            const int colon = line.indexOf(':');
            // Lines without a colon, or starting with one, are skipped.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // Waits for the whole body. For "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc" the
        // head ends at 35, so 35 + 4 + 3 = 42 bytes are needed.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        // Removing the consumed bytes lets the loop parse a further request that is already in the
        // buffer.
        buffer.remove(0, headEnd + 4 + length);
        request.socket = socket;
        m_requests.append(request);
    }
}
