#pragma once

#include <QByteArray>

namespace TlsSetup {

// Adds the certificates of a PEM bundle to the CA list of the default TLS
// configuration, keeping the system CAs. Verification stays on. Returns the
// number of certificates added.
int addExtraCaCertificates(const QByteArray &pem);

} // namespace TlsSetup
