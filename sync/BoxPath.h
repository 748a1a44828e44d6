#pragma once

#include <QString>

// Rules for turning a location announced by the story service into a path on
// the box. A location is accepted only when it is a plain relative path whose
// every segment a FAT volume can hold, so the file it names always lies
// inside the box.
class BoxPath
{
public:
    // True when dir is a relative location such as "A/B": not empty, no
    // leading or doubled '/', no "." or ".." segment, no segment ending in a
    // dot or a blank, no device name (CON, NUL, COM1, ...), no backslash, and
    // none of the characters < > : " | ? * or a control character.
    static bool isSafeLocation(const QString &dir);

    // root + "/" + dir + ".SMP", kept as concatenated (a root ending in '/'
    // gives a doubled separator), when dir is safe and the result lies inside
    // root; an empty string otherwise.
    static QString filePath(const QString &root, const QString &dir);

    // True when path, once cleaned, lies below root (also cleaned); root must
    // be absolute.
    static bool isInside(const QString &root, const QString &path);
};
