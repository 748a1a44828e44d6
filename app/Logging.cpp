#include "app/Logging.h"

// Each category shows warnings and above until the logging rules enable lower levels.
Q_LOGGING_CATEGORY(lcBridge, "fablemoor.bridge", QtWarningMsg)
Q_LOGGING_CATEGORY(lcChecks, "fablemoor.checks", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCatalogue, "fablemoor.catalogue", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSync, "fablemoor.sync", QtWarningMsg)
