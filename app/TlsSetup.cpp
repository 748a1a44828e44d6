#include "app/TlsSetup.h"

#include "core/AppLogging.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace TlsSetup {

int addExtraCaCertificates(const QByteArray &pem)
{
    // Blank or whitespace-only input returns 0 and leaves the default configuration as it was.
    if (pem.trimmed().isEmpty())
        return 0;
    const QList<QSslCertificate> extra = QSslCertificate::fromData(pem, QSsl::Pem);
    if (extra.isEmpty()) {
        qCWarning(lcApp) << "the extra CA bundle holds no certificate";
        return 0;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The extra certificates are appended to the current CA list, so those already trusted stay.
    QList<QSslCertificate> cas = config.caCertificates();
    cas += extra;
    config.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(config);
    qCDebug(lcApp) << extra.size() << "extra CA certificates trusted";
    return extra.size();
}

} // namespace TlsSetup
