#pragma once

#include <QString>

// What the sync suites expect the window to be told, in the form the
// recorders report it: "<kind>:<title>|<message>" for an outcome.
namespace SyncTexts {

inline const QString refusedTitle = QStringLiteral("An error has occurred");
inline const QString unreachable =
    QStringLiteral("The story service could not be reached. Please try again later.");

// Outcomes of a finished synchronisation.
inline const QString allDownloaded = QStringLiteral(
    "success:Synchronization complete|All files has been downloaded to the device. Disconnect the "
    "box from the computer and Enjoy your listening!");
inline const QString nothingToDo =
    QStringLiteral("success:Synchronization complete|No more operations required");

// The box went away (or another one took its place) during the run.
inline const QString boxGone = QStringLiteral(
    "error:An error has occurred|The box was removed or replaced during the synchronization. "
    "Connect it and try again.");

inline QString notCopied(int n)
{
    return QStringLiteral("error:An error has occurred|%1 file(s) could not be copied to the box. "
                          "Please try again.")
        .arg(n);
}

} // namespace SyncTexts
