#pragma once

#include "AudioFileItem.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class Queue;

// The files of a synchronisation plan and their check against the box: each
// file is hashed (whole, or a fixed window of long files) and compared with
// the digest the service announced.
class VerifyQueue : public QObject
{
    Q_OBJECT
public:
    explicit VerifyQueue(QObject *parent = nullptr);
    ~VerifyQueue() override;

    void append(const AudioFileItem &item);
    // One pass over all items; runs on the verification thread.
    void verify();
    bool hasChanges() const;
    // Hands every marked item to the download queue, in list order.
    void fillQueue(Queue *queue) const;

signals:
    void setProperty(QString name, QVariant value);
    void callFunction(QString functionName);
    void callFunctionWithParam(QString functionName, QVariant parameter);
    void callFunctionWithTwoParams(QString functionName, QVariant firstParameter,
                                   QVariant secondParameter);
    void updateTranslations();

private:
    std::vector<std::unique_ptr<AudioFileItem>> m_items;
    bool m_changesFound = false;
};
