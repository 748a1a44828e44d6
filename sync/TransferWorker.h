#pragma once

#include "sync/ResumeState.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;
class WriteFileThread;

// Fetches the files of the download queue on a thread of its own, one at a
// time, and streams each body straight into the writer: the window's thread
// sees no byte of it, only a progress report now and then and one report of
// how the fetch ended.
//
// One network access manager serves every file, so the connection and its
// TLS session are kept from one file to the next. The body is read in large
// pieces, and only while the writer keeps up (bufferDrained() resumes it).
// A body longer than its limit, or announcing more, is refused at once,
// whether or not the network has finished with it; so is a reply with an
// error status, whose body nothing needs.
//
// The transfer timeout counts only the server's silence while the worker is
// reading: while it has stopped reading because the writer is behind, the
// clock does not run.
//
// A fetch of the same file again (after a failed try) continues the body
// where it broke when it may (ResumeState), or starts the writer's file
// over.
class TransferWorker : public QObject
{
    Q_OBJECT
public:
    // How a fetch ended: the body arrived whole (it may still break its
    // record), it broke its limit, the transfer failed for good, or it
    // failed in a way another try may mend (the connection was lost, the
    // service was busy: see RetryPolicy).
    enum Outcome { Complete, Refused, Failed, ConnectionLost, ServiceBusy };
    Q_ENUM(Outcome)

    explicit TransferWorker(QObject *parent = nullptr);
    ~TransferWorker() override;

    // Set before the worker moves to its thread.
    void setWriter(WriteFileThread *writer) { m_writer = writer; }

    // Starts fetching file (the writer's number) from url; a fetch under way
    // is dropped first. Runs on the worker's thread. The same file again is
    // another try: with mayResume (the whole file's digest will judge the
    // body) it asks only for the rest of what broke.
    void fetch(quint64 file, const QString &url, qint64 limit, int transferTimeout,
               bool mayResume = false);
    // Drops the fetch of file if it is the one under way.
    void cancel(quint64 file);

signals:
    // At most about thirty a second, and once at the end.
    void progress(quint64 file, qint64 received, qint64 total);
    // retryAfter: the wait the service asked for (ms, -1: none).
    void fetched(quint64 file, int outcome, qint64 received, QString why, qint64 retryAfter);

public slots:
    void pump();

private:
    void checkHeaders();
    // Decides, once a reply and before any of its bytes reach the writer,
    // whether its body continues the file, starts it over or fails the try.
    bool placeBody();
    void networkFinished();
    void end(Outcome outcome, const QString &why);
    void report(bool force);
    bool httpStatusOk() const;
    void closeReply();
    // The silence clock: runs while reading, stops while paused.
    void heard();
    void silenceExpired();

    WriteFileThread *m_writer = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    quint64 m_file = 0;
    qint64 m_received = 0;
    qint64 m_limit = 0;
    bool m_networkDone = false;
    // Reading paused until the writer has room again.
    bool m_paused = false;
    // Bytes of a body not to keep, read and dropped.
    qint64 m_dropped = 0;
    QTimer m_silence;
    // The file the resume bookkeeping is about, whether this try asked for a
    // range, whether its reply has been placed, and where its body begins.
    quint64 m_resumeFile = 0;
    ResumeState m_resume;
    bool m_rangeAsked = false;
    bool m_bodyPlaced = false;
    qint64 m_bodyStart = 0;
    QElapsedTimer m_sinceReport;
};
