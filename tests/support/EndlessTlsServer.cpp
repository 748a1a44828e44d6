#include "tests/support/EndlessTlsServer.h"

#include "tests/support/StandIn.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <memory>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The filler is 64 KiB of 'x'. The refill loop keeps at most four of them, 256 KiB, queued in the
// plain and encrypted buffers together.
EndlessTlsServer::EndlessTlsServer(QObject *parent) : QTcpServer(parent), m_filler(64 * 1024, 'x')
{ }

EndlessTlsServer::~EndlessTlsServer()
{
    qDeleteAll(findChildren<QSslSocket *>());
}

bool EndlessTlsServer::start()
{
    // Only checks that the certificate can be read. Listening on port 0 lets the system pick a
    // free port, which origin then reports.
    if (readAll(StandIn::tlsDir() + "/server.pem").isEmpty())
        return false;
    return listen(QHostAddress::LocalHost, 0);
}

QString EndlessTlsServer::origin() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(serverPort());
}

void EndlessTlsServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++m_connections;
    socket->setLocalCertificate(QSslCertificate(readAll(StandIn::tlsDir() + "/server.pem")));
    socket->setPrivateKey(QSslKey(readAll(StandIn::tlsDir() + "/server.key"), QSsl::Rsa));
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // Keeps a few pieces in flight; stops once the client has gone.
    auto more = [this, socket] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() + socket->encryptedBytesToWrite() < 4 * m_filler.size()) {
            socket->write(m_filler);
            m_sent += m_filler.size();
        }
    };
    // Answered once the request's head is in; what the request says does not
    // matter.
    auto head = std::make_shared<QByteArray>();
    // head is held by a shared pointer, so it lives as long as this handler, which is as long as
    // the socket. Once the head is complete, later request bytes are read and dropped.
    connect(socket, &QSslSocket::readyRead, socket, [socket, head, more] {
        if (head->contains("\r\n\r\n")) {
            socket->readAll();
            return;
        }
        *head += socket->readAll();
        if (!head->contains("\r\n\r\n"))
            return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
        more();
    });
    socket->startServerEncryption();
}
