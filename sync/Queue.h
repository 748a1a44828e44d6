#pragma once

#include "DownloadEntry.h"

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
class Queue : public QObject
{
    Q_OBJECT
public:
    explicit Queue(QObject *parent = nullptr);
    ~Queue() override;

    void append(const DownloadEntry &entry);
    void clear();
    void resetInterruption();
    bool isEmpty() const;
    void setWriteFileThread(WriteFileThread *writer);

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
    std::vector<std::unique_ptr<DownloadEntry>> m_entries;
    bool m_interruptRequested = false;
    bool m_interruptHandled = false;
    WriteFileThread *m_writer = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkRequest m_request;
    QNetworkReply *m_reply = nullptr;
};
