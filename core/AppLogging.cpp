/*
 * Defines both application categories, each showing only warnings and above by default.
 */
#include "core/AppLogging.h"

Q_LOGGING_CATEGORY(lcApp, "fablemoor.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBridge, "fablemoor.bridge", QtWarningMsg)
