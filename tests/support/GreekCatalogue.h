#pragma once

#include <QString>

class QTranslator;

// The Greek catalogue this build made, for the suites that read the window's
// or the summaries' Greek texts.
namespace GreekCatalogue {

// Its file in the build folder.
QString path();

// Loads it into translator, which the caller installs; false when it
// cannot be read.
bool load(QTranslator *translator);

} // namespace GreekCatalogue
