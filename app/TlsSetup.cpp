#include "app/TlsSetup.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace TlsSetup {

int addExtraCaCertificates(const QByteArray &pem)
{
    if (pem.trimmed().isEmpty())
        return 0;
    const QList<QSslCertificate> extra = QSslCertificate::fromData(pem, QSsl::Pem);
    if (extra.isEmpty())
        return 0;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = config.caCertificates();
    cas += extra;
    config.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(config);
    return extra.size();
}

} // namespace TlsSetup
