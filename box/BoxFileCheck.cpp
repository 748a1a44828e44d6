#include "box/BoxFileCheck.h"

#include "box/FileDigest.h"
#include "core/ThreadNiceness.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Keeps the check from competing with the window and a run for the
// processor: below normal priority, and on Linux a nice thread too, since
// threads there share one priority unless their nice value differs.
void lowerPriority()
{
    ThreadNiceness::lowerCallingThread(ThreadNiceness::Background);
}

// How many files ahead of the one being checked the disk is asked to read.
constexpr int readAhead = 32;

// Asks the system to start reading the bytes the check of a file will read
// (the fast-digest window of a long file, a short file whole), so that the
// reads of many files overlap instead of waiting on the disk one by one.
// Only a hint: nothing is read here and failures are ignored.
void hintReads(const BoxFileCheck::File &file)
{
#ifdef Q_OS_LINUX
    if (file.path.isEmpty())
        return;
    // Non-blocking, so that a special file of that name cannot hold the
    // worker up.
    const int fd =
        ::open(QFile::encodeName(file.path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    const bool fast = file.fileSize >= FileDigest::fastThreshold;
    const off_t offset = fast ? FileDigest::fastOffset : 0;
    const off_t length = fast ? FileDigest::fastThreshold - FileDigest::fastOffset
                              : std::max<qint64>(0, file.fileSize);
    ::posix_fadvise(fd, offset, length, POSIX_FADV_WILLNEED);
    ::close(fd);
#else
    Q_UNUSED(file)
#endif
}

} // namespace

bool BoxFileCheck::isOnBox(const File &file, qint64 *sizeOnBox, bool *unreadable)
{
    *sizeOnBox = 0;
    if (unreadable)
        *unreadable = false;
    if (file.path.isEmpty())
        return false;
    const QFileInfo info(file.path);
    if (!info.isFile())
        return false;
    *sizeOnBox = info.size();
    const bool fast = file.fileSize >= FileDigest::fastThreshold;
    // A short file of another length cannot have the announced digest.
    if (!fast && info.size() != file.fileSize)
        return false;
    const QByteArray digest = fast ? FileDigest::fast(file.path) : FileDigest::full(file.path);
    if (digest.isEmpty()) {
        if (unreadable)
            *unreadable = true;
        return false;
    }
    return QString::fromLatin1(digest.toHex()) == (fast ? file.audioFastMd5 : file.audioMd5);
}

bool BoxFileCheck::isExactlyOnBox(const File &file, const std::atomic_bool *stop)
{
    if (file.path.isEmpty() || file.audioMd5.isEmpty() || file.fileSize < 0)
        return false;
    const QFileInfo info(file.path);
    if (!info.isFile() || info.size() != file.fileSize)
        return false;
    // The size read through the descriptor the digest was read from, so a
    // file that changed in between does not pass.
    qint64 size = -1;
    const QByteArray digest = FileDigest::full(file.path, &size, stop);
    if (digest.isEmpty() || size != file.fileSize ||
        QString::fromLatin1(digest.toHex()) != file.audioMd5)
        return false;
    if (file.fileSize < FileDigest::fastThreshold)
        return true;
    const QByteArray window = FileDigest::fast(file.path, &size);
    return size == file.fileSize && QString::fromLatin1(window.toHex()) == file.audioFastMd5;
}

QThread *BoxFileCheck::worker(const std::shared_ptr<Job> &job)
{
    QThread *thread = QThread::create([job] {
        lowerPriority();
        const BoxIdentity box = BoxIdentity::of(job->root);
        const QFileInfo root(job->root);
        if (!root.isDir() || !root.isReadable()) {
            job->rootUnreadable = true;
            return;
        }
        int hinted = 0;
        for (int i = 0; i < job->files.size(); ++i) {
            if (job->cancelled)
                return;
            for (; hinted < job->files.size() && hinted <= i + readAhead; ++hinted)
                hintReads(job->files.at(hinted));
            File &file = job->files[i];
            file.onBox = isOnBox(file, &file.sizeOnBox, &file.unreadable);
        }
        if (box.sameBoxAs(BoxIdentity::of(job->root)))
            job->box = box;
    });
    thread->setObjectName(QStringLiteral("BoxFileCheck"));
    return thread;
}

bool BoxFileCheck::waitOrLetGo(QThread *worker, QObject *owner, const QDeadlineTimer &deadline)
{
    if (!worker || worker->wait(deadline))
        return true;
    worker->disconnect(owner);
    worker->setParent(nullptr);
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    return false;
}

QString BoxFileCheck::stateOf(const QList<File> &files)
{
    int there = 0;
    for (const File &file : files)
        there += file.onBox ? 1 : 0;
    return there == files.size() ? QStringLiteral("all")
        : there == 0             ? QStringLiteral("none")
                                 : QStringLiteral("some");
}

qint64 BoxFileCheck::roomMissing(const QList<File> &files, qint64 freeBytes)
{
    // As the run counts it: each new file is written beside the one it
    // replaces, so the peak is the growth so far plus the next whole file.
    qint64 growth = 0;
    qint64 peak = 0;
    for (const File &file : files) {
        if (file.onBox)
            continue;
        const qint64 incoming = std::max<qint64>(0, file.fileSize);
        peak = std::max(peak, growth + incoming);
        growth += incoming - file.sizeOnBox;
    }
    return std::max<qint64>(0, peak - std::max<qint64>(0, freeBytes));
}

qint64 BoxFileCheck::roomTaken(const QList<File> &files)
{
    qint64 growth = 0;
    for (const File &file : files) {
        if (!file.onBox)
            growth += std::max<qint64>(0, file.fileSize) - file.sizeOnBox;
    }
    return std::max<qint64>(0, growth);
}
