#pragma once

#include <QLoggingCategory>

// What the program finds on the box and removes from it; off below warnings
// by default (QT_LOGGING_RULES="fablemoor.box.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcBox)
