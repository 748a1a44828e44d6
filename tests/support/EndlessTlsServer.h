#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>

// An HTTPS server on 127.0.0.1 with the stand-in's certificate that answers
// every request "200 OK" with no length and then sends the filler over and
// over for as long as the client reads: a body that never ends and never
// says how long it is.
class EndlessTlsServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit EndlessTlsServer(QObject *parent = nullptr);
    // Closes the connections first: they use the filler.
    ~EndlessTlsServer() override;

    // False when the certificate cannot be read or the port not opened.
    bool start();
    QString origin() const;

    qint64 sentSoFar() const { return m_sent; }
    int connections() const { return m_connections; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QByteArray m_filler;
    qint64 m_sent = 0;
    int m_connections = 0;
};
