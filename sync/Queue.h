#pragma once

#include "DownloadEntry.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class WriteFileThread;

// Downloads the queued files one at a time and has each written to the box by
// the writer thread before the next starts. Every run ends with exactly one of
// syncCompleted() and syncInterrupted().
//
// A download that fails (transport error, HTTP status 300 or more after the
// redirects, a body whose MD5 differs from the announced one) and a write
// that fails are counted, nothing is written for them, and the run goes on
// with the next file; failedCount() tells the controller how many files of
// the run did not reach the box.
class Queue : public QObject
{
    Q_OBJECT
public:
    explicit Queue(QObject *parent = nullptr);
    ~Queue() override;

    void append(const DownloadEntry &entry);
    // Empties the list and drops a pending interruption request; also
    // forgets the failures of the previous run.
    void clear();
    void resetInterruption();
    bool isEmpty() const;
    void setWriteFileThread(WriteFileThread *writer);
    // Root of the box the files of the next run go to (see WriteFileThread).
    void setBoxRoot(const QString &root);
    // How long a download may go without any data before it counts as
    // failed (ms); an interruption is otherwise only noticed on new data.
    void setTransferTimeout(int milliseconds) { m_transferTimeout = milliseconds; }

    int failedCount() const { return m_failedCount; }
    QVector<DownloadEntry> entries() const;

    // Bodies larger than this are not accepted (the whole file is held in
    // memory).
    static constexpr qint64 maxBodySize = qint64(1) << 30;

signals:
    void setProperty(QString name, QVariant value);
    void callFunction(QString functionName);
    void callFunctionWithParam(QString functionName, QVariant parameter);
    void callFunctionWithTwoParams(QString functionName, QVariant firstParameter,
                                   QVariant secondParameter);
    void updateTranslations();

    void syncCompleted();
    void syncInterrupted();
    void writeFileStart();

public slots:
    void process();
    void interrupt();
    void downloadFileCallback(QNetworkReply *reply);
    void downloadFileProgress(qint64 bytesReceived, qint64 bytesTotal);
    void writeFileComplete();

private:
    DownloadEntry *currentEntry() const;
    void startDownload(const QString &url);
    void readBody();
    void releaseDownload();
    void fileDone(bool written);

    std::vector<std::unique_ptr<DownloadEntry>> m_entries;
    bool m_interruptRequested = false;
    bool m_interruptHandled = false;
    WriteFileThread *m_writer = nullptr;
    // Made for the first download and kept for the later ones.
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkRequest m_request;
    QNetworkReply *m_reply = nullptr;
    QByteArray m_body;
    bool m_bodyTooLarge = false;
    int m_failedCount = 0;
    int m_transferTimeout = 60000;
};
