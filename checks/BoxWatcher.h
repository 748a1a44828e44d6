#pragma once

#include <QObject>
#include <QString>

class QFile;
class QSocketNotifier;
class QTimer;

// Tells when the set of mounted volumes may have changed, so that a box
// plugged in or pulled out is noticed without a click. On Linux the kernel
// flags every change of the mount table on /proc/self/mountinfo (POLLPRI),
// which a notifier waits for without polling; elsewhere the volumes are
// looked at again once a second. A change is reported twice: at once and
// once more a moment later, because the volume's label may become readable
// only shortly after the volume itself appears.
class BoxWatcher : public QObject
{
    Q_OBJECT
public:
    explicit BoxWatcher(QObject *parent = nullptr);
    ~BoxWatcher() override;

    // The mount table to watch; "/proc/self/mountinfo" by default. A path
    // that cannot be opened makes start() fall back to the timer.
    void setMountTable(const QString &path);
    // Delay of the second report after a change (ms).
    void setSettleDelay(int milliseconds);

    // True once start() watches the mount table rather than a timer.
    bool watchesMountTable() const;

public slots:
    void start();
    void stop();

signals:
    void volumesChanged();

private slots:
    void mountTableChanged();

private:
    QString m_mountTable;
    QFile *m_table = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_poll = nullptr;
    QTimer *m_settle = nullptr;
};
