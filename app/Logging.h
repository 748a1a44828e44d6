#pragma once

#include <QLoggingCategory>

// One logging category a subsystem; all are off below warnings by default
// (enable with QT_LOGGING_RULES="fablemoor.*.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcBridge)
Q_DECLARE_LOGGING_CATEGORY(lcChecks)
Q_DECLARE_LOGGING_CATEGORY(lcCatalogue)
Q_DECLARE_LOGGING_CATEGORY(lcSync)
