#pragma once

#include <QString>

// An advisory lock on one story box, shared by every copy of the program on
// the computer, whoever runs it: a run that writes and a removal hold it, so
// that only one of them changes a box at a time. It lives in a folder every
// user can write to (/run/lock, else /tmp; FABLEMOOR_BOX_LOCK_DIR names
// another), as a file named after the box's identity, locked with flock():
// the system lets go of it when its holder ends, however it ends.
//
// Leftover temporary files are cleaned up only by a writer that holds this
// lock, and every writer holds it while it writes: a temporary file found by
// the clean-up therefore belongs to no program that is still writing.
class BoxLock
{
public:
    enum Outcome {
        Taken,
        InUse, // another program holds it
        Unavailable, // no lock could be had (no folder, a foreign file)
    };

    BoxLock() = default;
    ~BoxLock();
    BoxLock(const BoxLock &) = delete;
    BoxLock &operator=(const BoxLock &) = delete;

    // Takes the lock of the box whose root folder is root, without waiting.
    // A lock already held is released first.
    Outcome tryLock(const QString &root);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }

    // Where the lock of the box at root lives.
    static QString pathFor(const QString &root);
    // The folder of the box locks.
    static QString folder();

private:
    int m_fd = -1;
};
