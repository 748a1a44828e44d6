#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QThread>
#include <atomic>

// Writes one downloaded file to the box per start, on its own thread, then
// reports completion.
//
// A file is never written in place: the bytes go to a temporary file beside
// the target (named <target>.fablemoor-part), which is flushed to the device
// and then renamed over the target. A failed or interrupted write therefore
// leaves the previous file as it was. Whether the last run succeeded can be
// read with lastWriteSucceeded() once writeFileComplete() has arrived.
class WriteFileThread : public QThread
{
    Q_OBJECT
public:
    explicit WriteFileThread(QObject *parent = nullptr);

    // Suffix of the temporary files; leftovers of an interrupted run are
    // removed from every folder that a later run writes into.
    static const QString tempSuffix;

    void setData(const QString &path, const QByteArray &data);
    // MD5 (hex, any case) that the bytes must have; a mismatch writes
    // nothing. Empty: no check.
    void setExpectedMd5(const QString &md5);
    // Root of the box. When set, every target must lie inside it, missing
    // folders are created below it, and nothing is written once the volume
    // at the root is no longer the one seen here (box removed). When empty,
    // the target's folder must already exist.
    void setBoxRoot(const QString &root);

    bool lastWriteSucceeded() const { return m_succeeded.load(); }
    // Whether the last write found the box gone.
    bool lastWriteFoundNoBox() const { return m_boxGone.load(); }

signals:
    void writeFileComplete();

protected:
    void run() override;

private:
    bool writeFile();
    bool boxStillThere() const;
    bool prepareFolder(const QString &folder);
    void removeStaleTemporaries(const QString &folder);

    QString m_path;
    QByteArray m_data;
    QString m_expectedMd5;
    QString m_root;
    QString m_rootDevice;
    QString m_rootMount;
    QSet<QString> m_cleanedFolders;
    std::atomic_bool m_succeeded{false};
    std::atomic_bool m_boxGone{false};
};
