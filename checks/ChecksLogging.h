#pragma once

#include <QLoggingCategory>

// The connectivity probe, the box search and the mount watch; off below
// warnings by default (QT_LOGGING_RULES="fablemoor.checks.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcChecks)
