#pragma once

#include "app/AppWiring.h"

#include <QString>

class BridgeRecorder;

// The program's wiring as the rigs build it.
namespace TestWiring {

// A recording window, the service at baseUrl (empty: the build's), no watch
// of the mount table (the tests change the box themselves) and threads that
// end with the wiring.
AppWiring::Options options(BridgeRecorder *window, const QString &baseUrl = QString());

} // namespace TestWiring
