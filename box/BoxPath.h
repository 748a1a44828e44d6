#pragma once

#include <QString>

// Rules for turning a location announced by the story service into a path on
// the box. A location is accepted only when it is a plain relative path whose
// every segment a FAT volume can hold, so the file it names always lies
// inside the box.
class BoxPath
{
public:
    // The longest name of one file or folder on FAT, in UTF-16 units.
    static constexpr int maxNameLength = 255;

    // True when dir is a relative location such as "A/B": not empty, no
    // leading or doubled '/', no "." or ".." segment, no segment ending in a
    // dot or a blank or longer than maxNameLength, no device name (CON, NUL,
    // COM1, ...), no backslash, and none of the characters < > : " | ? * or a
    // control character.
    static bool isSafeLocation(const QString &dir);

    // root + "/" + dir + ".SMP", kept as concatenated (a root ending in '/'
    // gives a doubled separator), when dir is safe, its file name fits in
    // maxNameLength and the result lies inside root; an empty string
    // otherwise.
    static QString filePath(const QString &root, const QString &dir);

    // The name of the temporary file that the file fileName is written to
    // before being renamed over it: fileName + suffix when that fits wherever
    // fileName fits (maxNameLength UTF-16 units and 255 bytes in the local
    // encoding); otherwise fileName cut short, '~' and 8 hexadecimal digits
    // of its MD5, then suffix. Either way it ends in suffix, which is how
    // leftovers are recognised, and distinct names get distinct ones.
    static QString temporaryName(const QString &fileName, const QString &suffix);
    // The same for a path: the temporary file in the same folder.
    static QString temporaryPath(const QString &path, const QString &suffix);

    // True when path, once cleaned, lies below root (also cleaned); root must
    // be absolute.
    static bool isInside(const QString &root, const QString &path);
};
