/*
 * Builds the AppWiring options for tests; the service URL is set only for a non-empty baseUrl, and
 * otherwise the default stays.
 */
#include "tests/support/TestWiring.h"

#include "tests/support/BridgeRecorder.h"

AppWiring::Options TestWiring::options(BridgeRecorder *window, const QString &baseUrl)
{
    AppWiring::Options options;
    options.window = window;
    if (!baseUrl.isEmpty())
        options.serviceBaseUrl = baseUrl;
    options.watchVolumes = false;
    options.threadsOutliveWiring = false;
    return options;
}
