#pragma once

#include "box/BoxFileCheck.h"
#include "box/BoxIdentity.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// Removes one character's stories from the box. The plan names the files to
// remove (the inventory's files of that character found on the box and
// listed by no other character) and the character's folder; remove() takes
// away only those of them that are still, right before they go, regular
// files inside the box of the announced size and digest, on the box the
// check found them on, then the folders this emptied up to the character's
// folder, and flushes every folder it changed.
class BoxCleaner
{
public:
    struct Plan
    {
        int characterId = 0;
        QString root;
        BoxIdentity box; // the box the check found the files on
        QList<BoxFileCheck::File> files;
        qint64 bytes = 0; // their size on the box
        // Below root ("STORIES/C01"); emptied folders are removed up to this
        // one and never above it. Empty: no folder is removed.
        QString characterFolder;
        // Set (any thread): the removal stops before its next file.
        std::shared_ptr<std::atomic_bool> stop;
    };

    enum Outcome {
        Removed, // everything the plan named that was still there
        BoxGone, // another box, or none, at the box's folder
        ReadOnly, // nothing removed
        SomeFailed, // failed files counted; the others removed
    };

    struct Result
    {
        Outcome outcome = Removed;
        int removed = 0;
        int kept = 0; // changed since the plan: another digest, or no file
        int failed = 0;
    };

    // The folder of a character: the deepest folder below root that holds
    // every path given; empty when that is root itself.
    static QString commonFolder(const QString &root, const QStringList &paths);
    // A character's own folder: the deepest folder below root that holds
    // more than half of the paths given; empty when that is root itself.
    static QString ownFolder(const QString &root, const QStringList &paths);
    // Whether path lies below root's folder (see ownFolder; never when
    // folder is empty), names compared case-folded as verification does.
    static bool isBelow(const QString &root, const QString &folder, const QString &path);
    // The key under which two paths name one file on the box: cleaned and
    // case-folded, as verification compares them.
    static QString nameKey(const QString &path);

    // Runs the plan (any thread). beforeEach, when given, is called with each
    // file's path before it is looked at.
    static Result remove(const Plan &plan,
                         const std::function<void(const QString &)> &beforeEach = {});
};
