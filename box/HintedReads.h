#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <deque>

// The files asked for ahead of the one being hashed, each kept open from
// its hint to its check: a cold box has several reads in flight instead of
// one after the other, and the check reads through the very descriptor that
// was hinted. (Opening the file again would cost another lookup, and a FUSE
// file system such as a FAT driver drops the file's cached pages on every
// open, so the hinted bytes would be read twice.) Where the system takes no
// such hint, the files are simply read in turn.
class HintedReads
{
public:
    HintedReads() = default;
    HintedReads(const HintedReads &) = delete;
    HintedReads &operator=(const HintedReads &) = delete;
    ~HintedReads();

    // Asks for the index-th file ahead of its check.
    void hint(std::size_t index, const QString &path, qint64 announcedSize);
    // The digest of the index-th file, through its hinted descriptor when it
    // has one; indexes are checked in ascending order. limit and read as in
    // FileDigest::ofOpened().
    QByteArray digest(std::size_t index, const QString &path, bool fast, qint64 *size,
                      qint64 limit = -1, qint64 *read = nullptr);

private:
    struct Hinted
    {
        std::size_t index;
        int fd;
    };
    std::deque<Hinted> m_ring;
};
