#pragma once

#include <QLoggingCategory>

// Requests to the story service and the catalogue they load; off below
// warnings by default (QT_LOGGING_RULES="fablemoor.catalogue.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcCatalogue)
