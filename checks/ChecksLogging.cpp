/*
 * Defines lcChecks, showing only warnings and above unless logging rules enable more.
 */
#include "checks/ChecksLogging.h"

Q_LOGGING_CATEGORY(lcChecks, "fablemoor.checks", QtWarningMsg)
