#pragma once

#include <QString>

// The names under which controllers record the facts of the run in
// UserSettings. Depends on Qt alone, so that every folder may use it.
namespace SettingKeys {

// "1" while a box is recorded, "0" when none is.
inline QString deviceFound()
{
    return QStringLiteral("device_found");
}
// The root path of the box recorded; empty when none is.
inline QString devicePath()
{
    return QStringLiteral("device_path");
}
// The box's free space in bytes.
inline QString availableSpace()
{
    return QStringLiteral("available_space");
}
// The code of the interface language ("en", "el").
inline QString language()
{
    return QStringLiteral("language");
}

} // namespace SettingKeys
