/*
 * Defines the box logging category; messages below warnings stay hidden by default.
 */
#include "box/BoxLogging.h"

Q_LOGGING_CATEGORY(lcBox, "fablemoor.box", QtWarningMsg)
