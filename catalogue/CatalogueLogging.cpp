/*
 * Defines the catalogue's logging category, with only warnings and above enabled by default.
 */
#include "catalogue/CatalogueLogging.h"

Q_LOGGING_CATEGORY(lcCatalogue, "fablemoor.catalogue", QtWarningMsg)
