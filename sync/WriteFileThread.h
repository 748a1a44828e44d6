#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

// Writes one downloaded file to the box per start, on its own thread, then
// reports completion.
class WriteFileThread : public QThread
{
    Q_OBJECT
public:
    explicit WriteFileThread(QObject *parent = nullptr);

    void setData(const QString &path, const QByteArray &data);

signals:
    void writeFileComplete();

protected:
    void run() override;

private:
    QString m_path;
    QByteArray m_data;
};
