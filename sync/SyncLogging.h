#pragma once

#include <QLoggingCategory>

// Synchronisation runs and the box check; off below warnings by default
// (QT_LOGGING_RULES="fablemoor.sync.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcSync)
