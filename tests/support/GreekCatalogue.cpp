/*
 * Builds the file's path from the build-folder environment variable and loads it into the given
 * translator.
 */
#include "tests/support/GreekCatalogue.h"

#include <QTranslator>
#include <QtGlobal>

QString GreekCatalogue::path()
{
    return qEnvironmentVariable("FABLEMOOR_BUILD_DIR") + "/translations/orva_el.qm";
}

bool GreekCatalogue::load(QTranslator *translator)
{
    return translator->load(path());
}
