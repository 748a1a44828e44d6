#include "WriteFileThread.h"

WriteFileThread::WriteFileThread(QObject *parent) : QThread(parent) {}

void WriteFileThread::setData(const QString &path, const QByteArray &data)
{
    m_path = path;
    m_data = data;
}

void WriteFileThread::run()
{
    // TODO: implemented with the synchronisation engine.
    emit writeFileComplete();
}
