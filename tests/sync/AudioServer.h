#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A plain-HTTP file server on 127.0.0.1 whose answers a test shapes per path:
// a status, a body with or without a length, a body held back part-way until
// the test releases it, a connection dropped mid-body, a redirect.
class AudioServer : public QObject
{
    Q_OBJECT
public:
    enum Mode {
        Normal, // status, Content-Length, whole body
        NoLength, // no Content-Length; the body ends when the connection closes
        Hold, // first heldBytes of the body, the rest after release()
        HoldNoLength, // Hold without Content-Length
        Drop, // Content-Length of the whole body, then heldBytes of it and close
    };

    explicit AudioServer(QObject *parent = nullptr);
    bool listen();
    QString url(const QString &path) const;

    void serve(const QString &path, const QByteArray &body, int status = 200, Mode mode = Normal,
               int heldBytes = 0);
    void redirect(const QString &path, const QString &location, int status = 302);
    // Announces a Content-Length of length bytes, sends body and holds the
    // connection open (the rest never comes).
    void announce(const QString &path, qint64 length, const QByteArray &body);
    // Sends the rest of every held answer.
    void release();
    // Sends the next bytes of every held answer (the rest stays held).
    void sendMore(int bytes);

    // Paths requested so far, in order.
    QStringList requested() const { return m_requested; }
    int heldCount() const { return m_held.size(); }

private slots:
    void onConnection();

private:
    struct Answer
    {
        int status = 404;
        QByteArray body;
        Mode mode = Normal;
        int heldBytes = 0;
        QByteArray location;
        qint64 announced = -1;
    };
    struct Held
    {
        QPointer<QTcpSocket> socket;
        QByteArray rest;
    };
    void answer(QTcpSocket *socket, const QString &path);

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<Held> m_held;
    QStringList m_requested;
};
