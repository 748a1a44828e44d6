#pragma once

#include <QLoggingCategory>

// Logging of the application shell. Each subsystem has its own categories,
// all named "fablemoor.<subsystem>" and off below warnings by default
// (enable with QT_LOGGING_RULES="fablemoor.*.debug=true").

// Start-up and language switching.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
// Calls of the window's functions and properties.
Q_DECLARE_LOGGING_CATEGORY(lcBridge)
