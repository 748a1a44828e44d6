#pragma once

#include <QThread>

class VerifyQueue;

// Runs one verification pass over the queue per start, then reports.
class VerifyThread : public QThread
{
    Q_OBJECT
public:
    explicit VerifyThread(QObject *parent = nullptr);

    void setQueue(VerifyQueue *queue);

signals:
    void verifyCompleted();

public slots:
    void stopProcess();

protected:
    void run() override;

private:
    VerifyQueue *m_queue = nullptr;
};
