// The writer's portable back end, for systems without handles on folders:
// the same checks as the POSIX one, by path, through Qt's files; on Windows
// the file is committed to the device and replaced with write-through.

#include "box/BoxPath.h"
#include "sync/SyncLogging.h"
#include "sync/WriteFileThread.h"
#include "sync/WriteFileThread_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

namespace {

bool syncToDevice(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return true;
#endif
}

bool renameOver(const QString &source, const QString &target)
{
#ifdef Q_OS_WIN
    return ::MoveFileExW(
               reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(source).utf16()),
               reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    QFile::remove(target);
    return QFile::rename(source, target);
#endif
}

} // namespace

bool WriteFileThread::openRoot()
{
    if (m_rootHandle >= 0)
        return true;
    if (!checkBox())
        return false;
    m_rootHandle = 0;
    return true;
}

void WriteFileThread::closeRoot()
{
    m_rootHandle = -1;
}

bool WriteFileThread::rootStillTheBox()
{
    if (m_boxGone.load() || m_rootHandle < 0)
        return false;
    const QStorageInfo volume(m_root);
    if (!isBoxVolume(volume) || volume.rootPath() != m_identity.mountRoot()) {
        markBoxGone("the box's folder no longer holds the box",
                    volume.isValid() && volume.isReadOnly());
        return false;
    }
    return true;
}

// With a root set, the folder is walked down from it one segment at a time, e.g. root /media/box
// and target /media/box/a/b/x.mp3 give "a/b", so /media/box/a and then /media/box/a/b are each
// checked and made when missing; a ".." segment (a target outside the root), a link or a
// non-folder fails the job.
bool WriteFileThread::makeFolder(Job &job)
{
    job.folder = QFileInfo(job.path).absolutePath();
    if (!m_root.isEmpty()) {
        const QString root = QDir::cleanPath(m_root);
        const QString relative = QDir(root).relativeFilePath(QDir::cleanPath(job.folder));
        QString current = root;
        if (relative != QLatin1String(".")) {
            for (const QString &segment : relative.split(QLatin1Char('/'))) {
                if (segment.isEmpty() || segment == QLatin1String("..")) {
                    job.failed = true;
                    return false;
                }
                current += QLatin1Char('/') + segment;
                const QFileInfo info(current);
                if (info.isSymLink() || (info.exists() && !info.isDir()) ||
                    (!info.exists() && !QDir().mkdir(current))) {
                    job.failed = true;
                    return false;
                }
            }
        }
    } else if (!QFileInfo(job.folder).isDir()) {
        job.failed = true;
        return false;
    }
    return true;
}

// Any leftover at the temporary name is removed first so that NewOnly can create it afresh;
// Unbuffered hands each write straight to the system, so a failed write shows up at once.
void WriteFileThread::createTemporary(Job &job)
{
    const QString temp = BoxPath::temporaryPath(job.path, tempSuffix);
    QFile::remove(temp);
    job.file.setFileName(temp);
    if (!job.file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        job.failed = true;
}

void WriteFileThread::writeChunk(Job &job, const QByteArray &bytes)
{
    if (job.skip || job.failed || !job.file.isOpen())
        return;
    // Where the piece began, so that after commitGroup() frees room the same bytes are written
    // again at the same place.
    const qint64 at = job.file.pos();
    bool written = job.file.write(bytes) == bytes.size();
    if (!written && !m_group.empty()) {
        // The box may be full: the files waiting for their flush hold the
        // space of the versions they replace, which they give back once put
        // in place.
        job.file.unsetError();
        commitGroup();
        written = job.file.seek(at) && job.file.write(bytes) == bytes.size();
    }
    if (!written) {
        job.failed = true;
        // noSpace is set only when Qt reports a ResourceError.
        job.noSpace = job.file.error() == QFileDevice::ResourceError;
        if (!m_root.isEmpty() && !rootStillTheBox())
            job.boxGone = true;
        dropFile(job);
    }
}

void WriteFileThread::truncateTemporary(Job &job)
{
    if (job.skip || job.failed || !job.file.isOpen())
        return;
    // Emptied and rewound, so the body that starts over begins at offset zero.
    if (!job.file.resize(0) || !job.file.seek(0)) {
        job.failed = true;
        dropFile(job);
    }
}

// Removes the temporary file only while it is still open; once flushData() has closed it, the
// callers remove it by name themselves.
void WriteFileThread::dropFile(Job &job)
{
    if (job.file.isOpen()) {
        job.file.close();
        job.file.remove();
    }
}

bool WriteFileThread::hasTemporary(const Job &job) const
{
    // Here an open file is the only sign that the temporary file exists.
    return job.file.isOpen();
}

bool WriteFileThread::parkTemporary(Job &)
{
    // The file stays open until flushData() syncs it, so nothing is done here.
    return true;
}

// Each file is synced and closed; one that fails is removed and loses ready, so commitGroup() does
// not rename it.
bool WriteFileThread::flushData(const std::vector<Job *> &ready)
{
    for (Job *job : ready) {
        const bool flushed = syncToDevice(job->file);
        job->file.close();
        if (!flushed || job->file.error() != QFileDevice::NoError) {
            job->file.remove();
            job->ready = false;
            continue;
        }
        if (m_stageHook)
            m_stageHook(QStringLiteral("flushed"), job->path);
    }
    // This back end never flushes the whole box, so renames are reported only through
    // reportRenamed(true).
    return false;
}

bool WriteFileThread::renameIntoPlace(Job &job)
{
    if (m_stageHook)
        m_stageHook(QStringLiteral("rename"), job.path);
    // Any refusal removes the temporary file, so the target keeps its previous content.
    if (job.dropped) {
        job.file.remove();
        return false;
    }
    if (!m_root.isEmpty() && !rootStillTheBox()) {
        job.boxGone = true;
        job.file.remove();
        return false;
    }
    if (!renameOver(job.file.fileName(), job.path)) {
        job.file.remove();
        return false;
    }
    if (m_stageHook)
        m_stageHook(QStringLiteral("renamed"), job.path);
    return true;
}

void WriteFileThread::flushFolders(const std::vector<Job *> &renamed)
{
    // Qt has no handle on a folder: a rename is as durable as the system
    // makes it (write-through on Windows).
    for (const Job *job : renamed) {
        if (m_stageHook)
            m_stageHook(QStringLiteral("folder flushed"), job->folder);
    }
}

// Leftovers are found by name pattern, hidden and system files included; a removal that fails is
// not retried.
void WriteFileThread::removeStaleTemporaries(const QString &folder)
{
    QDir dir(folder);
    const QStringList leftovers =
        dir.entryList({QLatin1Char('*') + tempSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : leftovers)
        dir.remove(name);
}
