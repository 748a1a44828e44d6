#pragma once

#include <QObject>

// Small network helpers shared by the suites that talk to local servers.
namespace TestNetwork {

// The network access managers owned by owner (its children, at any depth):
// a request's manager lives as long as its reply, so 0 means every request
// has been wound up.
int liveManagers(const QObject &owner);

// A port on 127.0.0.1 that nothing listens on (0 if none could be found).
int unusedPort();

} // namespace TestNetwork
