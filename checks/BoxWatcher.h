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
// looked at again once a second. A change is reported at once and again
// twice in the next two seconds, because the volume's label may become
// readable only shortly after the volume itself appears.
class BoxWatcher : public QObject
{
    Q_OBJECT
public:
    explicit BoxWatcher(QObject *parent = nullptr);
    ~BoxWatcher() override;

    // The mount table to watch; "/proc/self/mountinfo" by default. A path
    // that cannot be opened makes start() fall back to the timer.
    void setMountTable(const QString &path);
    // Delay of the first repeated report after a change (ms); the second
    // comes three times as long after that.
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
    void settled();

private:
    QString m_mountTable;
    QFile *m_table = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_poll = nullptr;
    QTimer *m_settle = nullptr;
    int m_settleDelay;
    int m_repeatsLeft = 0;
};
