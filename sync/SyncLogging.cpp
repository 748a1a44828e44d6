/*
 * Defines the sync log category; debug and info messages stay off unless rules enable them.
 */
#include "sync/SyncLogging.h"

Q_LOGGING_CATEGORY(lcSync, "fablemoor.sync", QtWarningMsg)
