/*
 * Builds the folder that a removal test works on: lay creates box/STORIES/C01 with an out folder
 * beside the box, writes two ordinary story files and records each as a BoxRemoval::File the way a
 * check would list it. Each fault then adds one more file and its entry, set up so the entry does
 * not truly describe a file of the character's own. The public fields hand the paths, bytes and
 * lists to the test. Fields are not cleared between calls, so each layout needs a fresh object.
 */
#include "tests/box/RemovalFaults.h"

#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>

namespace {

// The entry claims the file is on the box at its full size. The fast digest covers 0x20000 bytes
// from 0x40000, up to 0x60000; for a 3000-byte file, mid past the end yields no bytes.
BoxRemoval::File fileOf(const QString &path, const QByteArray &bytes)
{
    BoxRemoval::File file;
    file.path = path;
    file.fileSize = bytes.size();
    file.audioMd5 = TestFiles::md5(bytes);
    file.audioFastMd5 = TestFiles::md5(bytes.mid(0x40000, 0x20000));
    file.onBox = true; // as the check found it
    file.sizeOnBox = bytes.size();
    return file;
}

// Repeatable bytes: for the same size, a different seed changes every byte, so each laid-out file
// has its own content.
QByteArray bytesOf(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 + i / 251);
    return bytes;
}

} // namespace

bool RemovalFaults::lay(const QString &fault, const QString &dir)
{
    root = dir + "/box";
    own = root + "/STORIES/C01";
    const QString out = dir + "/out";
    if (!QDir().mkpath(own) || !QDir().mkpath(out))
        return false;
    // Its ordinary files, short and long.
    const QByteArray shortBytes = bytesOf(3000, 1);
    // 0x60000 + 5000 bytes holds the whole fast-digest window.
    const QByteArray longBytes = bytesOf(0x60000 + 5000, 2);
    if (!TestFiles::put(own + "/S001.SMP", shortBytes))
        return false;
    if (!TestFiles::put(own + "/S002.SMP", longBytes))
        return false;
    files = {fileOf(own + "/S001.SMP", shortBytes), fileOf(own + "/S002.SMP", longBytes)};
    // The default kept bytes; "longer" and "changed" replace them.
    keptBytes = bytesOf(4000, 3);
    if (fault == "link") {
        kept = out + "/x.SMP";
        if (!TestFiles::put(kept, keptBytes))
            return false;
        // The link's path in the character's folder carries the target's bytes, so both digests
        // match a file outside the box.
        if (!QFile::link(kept, own + "/S003.SMP"))
            return false;
        files << fileOf(own + "/S003.SMP", keptBytes);
    } else if (fault == "linked folder") {
        kept = out + "/sub/S003.SMP";
        if (!TestFiles::put(kept, keptBytes))
            return false;
        // The folder link makes SUB/S003.SMP resolve into out/sub.
        if (!QFile::link(out + "/sub", own + "/SUB"))
            return false;
        files << fileOf(own + "/SUB/S003.SMP", keptBytes);
    } else if (fault == "dot-dot") {
        kept = out + "/x.SMP";
        if (!TestFiles::put(kept, keptBytes))
            return false;
        // The path starts under root but resolves to out/x.SMP beside the box.
        files << fileOf(root + "/../out/x.SMP", keptBytes);
    } else if (fault == "folder") {
        // Writing inner.SMP leaves S003.SMP a folder while the entry calls it a file.
        kept = own + "/S003.SMP/inner.SMP";
        if (!TestFiles::put(kept, keptBytes))
            return false;
        files << fileOf(own + "/S003.SMP", keptBytes);
    } else if (fault == "longer" || fault == "changed") {
        // The window verification hashes is the announced one.
        const QByteArray announced = bytesOf(0x60000 + 100, 4);
        keptBytes = announced;
        if (fault == "longer")
            keptBytes += "xyz";
        else
            keptBytes[10] = char(keptBytes[10] ^ 0x5a);
        kept = own + "/S003.SMP";
        if (!TestFiles::put(kept, keptBytes))
            return false;
        // The entry describes the announced bytes, not the bytes actually written.
        files << fileOf(kept, announced);
    } else if (fault == "greek") {
        // One file on a FAT box, named by both lists.
        kept = own + QString::fromUtf8("/ιστορίας.SMP");
        if (!TestFiles::put(kept, keptBytes))
            return false;
        files << fileOf(kept, keptBytes);
        // The second list names the upper-case spelling with the same bytes.
        other << fileOf(own + QString::fromUtf8("/ΙΣΤΟΡΊΑΣ.SMP"), keptBytes);
    } else if (fault == "outside folder") {
        // The custom character may name it.
        kept = root + "/STORIES/SHARED/S009.SMP";
        if (!TestFiles::put(kept, keptBytes))
            return false;
        files << fileOf(kept, keptBytes);
        // Tells the plan that the custom character's list is unknown.
        customKnown = false;
    } else {
        // An unknown fault lays out nothing more and reports failure.
        return false;
    }
    return true;
}
