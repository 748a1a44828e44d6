#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

// A plain HTTP server on 127.0.0.1 that holds every request until the test
// answers it, so a test decides in which order replies arrive and sees each
// request exactly as the client sent it.
class LocalHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QString method;
        QString target; // path and query, as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QPointer<QTcpSocket> socket;
        bool answered = false;

        // The value of the first header of that name (case-insensitive), or a
        // null array when the request has none.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
    };

    explicit LocalHttpServer(QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QString origin() const;

    int count() const { return m_requests.size(); }
    const Request &request(int i) const { return m_requests.at(i); }
    // Index of the first request whose target contains the text, or -1.
    int find(const QString &targetPart) const;
    // Whether the client has closed the connection of request i.
    bool closedByClient(int i) const;

    void respond(int i, const QByteArray &body, int status = 200,
                 const QByteArray &contentType = QByteArrayLiteral("application/json"));
    // Answers with exactly these bytes (status line, headers and body as
    // given) and closes the connection.
    void respondRaw(int i, const QByteArray &bytes);
    // Answers 200 without a length and then sends the filler bytes over and
    // over for as long as the client reads; returns the bytes sent so far
    // through sentSoFar().
    void respondEndless(int i, const QByteArray &filler);
    qint64 sentSoFar() const { return m_endlessSent; }

private slots:
    void onNewConnection();
    void onReadyRead();

private:
    QTcpServer m_server;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
    qint64 m_endlessSent = 0;
};
