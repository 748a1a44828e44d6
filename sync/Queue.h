#pragma once

#include "core/WindowBridge.h"
#include "sync/DownloadEntry.h"
#include "sync/FileLifecycle.h"
#include "sync/FileRetries.h"
#include "sync/TimeLeftEstimator.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <deque>
#include <memory>
#include <vector>

class QNetworkReply;
class QThread;
class TransferWorker;
class WriteFileThread;

// Downloads the queued files one at a time and has the writer thread put each
// on the box. Every run ends with exactly one of syncCompleted() and
// syncInterrupted().
//
// The bytes never pass through this object's thread: a TransferWorker on a
// thread of its own fetches each body and streams it into the writer, and
// reports here only its progress (about thirty times a second at most) and
// how the fetch ended. Downloading and writing overlap: while file k is
// written, flushed and renamed, file k+1 is already downloading, and no file
// is ever held whole in memory. When the writer falls behind, reading from
// the network pauses until it has caught up.
//
// A download that fails (transport error, HTTP status outside 200-299 after
// the redirects, a body longer than a FAT volume can hold, a body whose MD5
// differs from the announced one, a body whose length differs from its
// record's without a whole-file digest that proves it) and a write that
// fails are counted, nothing replaces the file on the box, and the run goes
// on with the next file; failedCount() tells the controller how many files of
// the run did not reach the box. Once the writer finds the box gone or
// changed, or full, nothing more is fetched and the run ends. A write that
// fails stops its download at once; interrupt() stops the download under way
// at once too, whether or not its bytes keep coming.
//
// A try that fails in a way another may mend (the connection lost, the
// service busy) is not the file's end: after a wait (FileRetries, shown on
// the detail line) the file is fetched again, resumed where it broke when
// its whole-file digest will judge it. A body whose digest differs is
// fetched once more from the start.
//
// Each file's end is decided in one place, settle(), by its FileLifecycle.
class Queue : public WindowBridge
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
    bool isEmpty() const { return m_entries.empty(); }
    void setWriteFileThread(WriteFileThread *writer);
    // Root of the box the files of the next run go to (see WriteFileThread).
    void setBoxRoot(const QString &root);
    // How long a download may go without any data while it is read before
    // it counts as failed (ms).
    void setTransferTimeout(int milliseconds) { m_transferTimeout = milliseconds; }
    // Waits between tries are multiplied by factor (tests shorten them).
    void setRetryWaitScale(double factor) { m_retries.setWaitScale(factor); }

    // The titles of the characters by their ids, for the detail line.
    void setCharacterTitles(const QHash<int, QString> &titles) { m_titles = titles; }

    int failedCount() const { return m_failedCount; }
    // Whether the run ended because the box was unplugged, or another
    // volume took its place (not merely read-only).
    bool boxWentAway() const;
    // Whether the run ended because the box ran out of room (ENOSPC).
    bool boxFull() const { return m_boxFull; }
    QVector<DownloadEntry> entries() const;

signals:
    void syncCompleted();
    void syncInterrupted();
    void writeFileStart();
    // What the detail line under the screen's message shows, as a call of a
    // window function with a map of the run's numbers: the file being
    // fetched and how many, bytes done and to fetch, the time left. Apart
    // from the bridge signals, whose calls are a contract of their own.
    void detail(QString functionName, QVariant parameter);

public slots:
    void process();
    void interrupt();
    void downloadFileCallback(QNetworkReply *reply);
    void downloadFileProgress(qint64 bytesReceived, qint64 bytesTotal);
    void writeFileComplete();

private slots:
    void boxLost();
    void writeFailed(quint64 file, bool noSpace);
    void fileFetched(quint64 file, int outcome, qint64 received, const QString &why,
                     qint64 retryAfter);
    // The wait after a failed try is over.
    void retryDue();
    void fileProgress(quint64 file, qint64 received, qint64 total);

private:
    // A file started and not yet ended.
    struct Flight
    {
        std::size_t index;
        quint64 file;
        FileLifecycle life;
    };
    void startDownload(std::size_t index);
    // Asks the transfer worker for the current download (again).
    void fetchCurrent();
    // After a try that failed in a way another may mend: whether the file
    // waits for its next try (true) or ends.
    bool retryLater(int outcome, qint64 received, qint64 retryAfter);
    // A body whose digest differed goes back to the files to fetch, once.
    bool fetchAgainFromStart(quint64 file);
    // The one place where a file's state changes and where it ends.
    void settle(quint64 file, FileLifecycle::Event event);
    // Starts the next download when one may start, and ends the run when
    // nothing is left.
    void advance();
    void dropDownload();
    void stopFetching();
    void endRunIfDone();
    // Reports the run's numbers for the detail line.
    void reportDetail();

    std::vector<std::unique_ptr<DownloadEntry>> m_entries;
    // The first entry that may not have been started yet.
    std::size_t m_next = 0;
    // Entries written so far in this run (started and finished).
    int m_done = 0;
    bool m_interruptRequested = false;
    bool m_interruptHandled = false;
    bool m_runEnded = false;
    bool m_boxGone = false;
    bool m_boxFull = false;
    WriteFileThread *m_writer = nullptr;
    // Fetches on its own thread, made for the first download and kept.
    QThread *m_transferThread = nullptr;
    TransferWorker *m_worker = nullptr;
    // The file being downloaded (0: none).
    std::size_t m_downloadIndex = 0;
    quint64 m_downloadFile = 0;
    // Files started and not yet ended, oldest first: at most one fetching,
    // the others with the writer.
    std::deque<Flight> m_flights;
    // File numbers when there is no writer to give them.
    quint64 m_nextOwnFile = 1;
    int m_failedCount = 0;
    // Bytes of the run's files and of those whose download has ended.
    qint64 m_totalBytes = -1;
    qint64 m_endedBytes = 0;
    // Bytes of the current download so far.
    qint64 m_currentReceived = 0;
    // Whether the current try of the file being fetched has received body
    // bytes: its progress changed, or it ended elsewhere than it began
    // (progress is reported a few times a second only).
    bool m_tryBroughtBytes = false;
    qint64 m_receivedAtTry = 0;
    TimeLeftEstimator m_timeLeft;
    QHash<int, QString> m_titles;
    int m_transferTimeout = 60000;
    FileRetries m_retries;
};
