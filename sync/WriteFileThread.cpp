#include "WriteFileThread.h"

#include "BoxPath.h"
#include "Logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <future>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

const QString WriteFileThread::tempSuffix = QStringLiteral(".fablemoor-part");

namespace {

bool syncToDevice(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Replaces target by source in one step; the target keeps its old contents
// until the rename has happened.
bool renameOver(const QString &source, const QString &target)
{
#ifdef Q_OS_WIN
    return ::MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(source).utf16()),
                         reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
#else
    return ::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData())
        == 0;
#endif
}

// Makes the rename itself durable.
void syncFolder(const QString &folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder)
#endif
}

} // namespace

WriteFileThread::WriteFileThread(QObject *parent) : QThread(parent) {}

void WriteFileThread::setData(const QString &path, const QByteArray &data)
{
    m_path = path;
    m_data = data;
}

void WriteFileThread::setExpectedMd5(const QString &md5)
{
    m_expectedMd5 = md5;
}

void WriteFileThread::setBoxRoot(const QString &root)
{
    m_root = root;
    m_cleanedFolders.clear();
    m_rootDevice.clear();
    m_rootMount.clear();
    if (root.isEmpty())
        return;
    const QStorageInfo volume(root);
    if (volume.isValid()) {
        m_rootDevice = QString::fromLocal8Bit(volume.device());
        m_rootMount = volume.rootPath();
    }
}

void WriteFileThread::run()
{
    m_boxGone.store(false);
    const bool ok = m_path.isEmpty() || writeFile();
    // The bytes are not needed any more; do not hold them while the next
    // file downloads.
    m_data = QByteArray();
    m_succeeded.store(ok);
    emit writeFileComplete();
}

bool WriteFileThread::writeFile()
{
    // The body's digest is computed while the temporary file is written; the
    // target is replaced only when both went well.
    std::future<QByteArray> digest;
    if (!m_expectedMd5.isEmpty())
        digest = std::async(std::launch::async, [data = m_data] {
            return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
        });

    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_root.isEmpty()) {
        if (!BoxPath::isInside(m_root, m_path)) {
            qCInfo(lcSync) << "not written, outside the box:" << m_path;
            return false;
        }
        if (!boxStillThere()) {
            qCInfo(lcSync) << "not written, the box is gone:" << m_path;
            m_boxGone.store(true);
            return false;
        }
        if (!prepareFolder(folder))
            return false;
    }

    const QString temp = m_path + tempSuffix;
    QFile::remove(temp);
    QFile out(temp);
    // NewOnly: never write through something that appeared at the temporary name.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        qCInfo(lcSync) << "not written, cannot create" << temp << out.errorString();
        return false;
    }
    bool written = out.write(m_data) == m_data.size();
    // A body with the wrong digest is dropped before it is flushed to the box.
    if (written && digest.valid()) {
        const QByteArray actual = digest.get();
        if (QString::fromLatin1(actual).compare(m_expectedMd5, Qt::CaseInsensitive) != 0) {
            qCInfo(lcSync) << "not written, digest differs:" << m_path << actual << m_expectedMd5;
            out.close();
            out.remove();
            return false;
        }
    }
    written = written && syncToDevice(out);
    out.close();
    if (!written || out.error() != QFileDevice::NoError) {
        qCInfo(lcSync) << "not written, write failed:" << m_path << out.errorString();
        out.remove();
        return false;
    }
    if (!renameOver(temp, m_path)) {
        qCInfo(lcSync) << "not written, cannot replace" << m_path;
        QFile::remove(temp);
        return false;
    }
    syncFolder(folder);
    return true;
}

bool WriteFileThread::boxStillThere() const
{
    if (m_rootMount.isEmpty())
        return false;
    const QStorageInfo volume(m_root);
    return volume.isValid() && volume.isReady() && !volume.isReadOnly()
        && volume.rootPath() == m_rootMount
        && QString::fromLocal8Bit(volume.device()) == m_rootDevice;
}

bool WriteFileThread::prepareFolder(const QString &folder)
{
    // Walk down from the root one folder at a time, creating what is missing,
    // so that nothing is ever created through a link that leads elsewhere.
    const QString root = QDir::cleanPath(m_root);
    const QString relative = QDir(root).relativeFilePath(QDir::cleanPath(folder));
    QString current = root;
    if (relative != QLatin1String(".")) {
        const QStringList segments = relative.split(QLatin1Char('/'));
        for (const QString &segment : segments) {
            if (segment.isEmpty() || segment == QLatin1String("..")) {
                qCInfo(lcSync) << "not written, folder outside the box:" << folder;
                return false;
            }
            current += (current.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
                + segment;
            const QFileInfo info(current);
            if (info.isSymLink() || (info.exists() && !info.isDir())) {
                qCInfo(lcSync) << "not written, not a plain folder:" << current;
                return false;
            }
            if (!info.exists() && !QDir().mkdir(current)) {
                qCInfo(lcSync) << "not written, cannot create folder" << current;
                return false;
            }
        }
    }
    if (!m_cleanedFolders.contains(current)) {
        m_cleanedFolders.insert(current);
        removeStaleTemporaries(current);
    }
    return true;
}

void WriteFileThread::removeStaleTemporaries(const QString &folder)
{
    QDir dir(folder);
    const QStringList leftovers =
        dir.entryList({QLatin1Char('*') + tempSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : leftovers) {
        if (dir.remove(name))
            qCInfo(lcSync) << "removed leftover" << dir.filePath(name);
    }
}
