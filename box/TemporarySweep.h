#pragma once

#include <QString>

// Removes the writer's temporary files (named <target>.fablemoor-part) that a
// program ended in the middle of a write left behind, anywhere below a
// folder of the box: also in folders that no later run writes into, such as
// a character deselected or removed since. The scan is bounded, in depth and
// in the entries it looks at, so a strange or huge box cannot hold it up;
// it never follows a link and removes nothing but regular files.
class TemporarySweep
{
public:
    // The ending of the writer's temporary files (WriteFileThread::tempSuffix).
    static constexpr char tempSuffix[] = ".fablemoor-part";
    static QString suffix() { return QString::fromLatin1(tempSuffix); }

    static constexpr int maxDepth = 8;
    static constexpr int maxEntries = 20000;

    // Returns how many files were removed.
    static int run(const QString &folder);
};
