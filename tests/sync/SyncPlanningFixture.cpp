#include "tests/sync/SyncPlanningFixture.h"

#include "app/TlsSetup.h"

#include <QJsonDocument>
#include <QtTest>

const QByteArray SyncPlanningFixture::goodMd5 = "0123456789abcdef0123456789abcdef";

void SyncPlanningFixture::startService()
{
    // The CA is added before any request, so connections to the service over TLS accept its
    // certificate.
    TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem());
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    m_manifest = m_service.manifest();
    // The suites need at least three characters from the service.
    QVERIFY(characterIds().size() >= 3);
}

void SyncPlanningFixture::clearService()
{
    QVERIFY(m_service.setFaults({}));
    QVERIFY(m_service.clearRequestLog());
}

QJsonArray SyncPlanningFixture::posts() const
{
    QJsonArray out;
    // Only POST requests are kept, in the order the log gives them.
    for (const QJsonValue &r : m_service.requests())
        if (r.toObject().value("method").toString() == "POST")
            out.append(r);
    return out;
}

QString SyncPlanningFixture::formDecoded(QByteArray value)
{
    // Plus signs become spaces before percent-decoding, so "a+b%2B" reads "a b+"; in the other
    // order the encoded plus would turn into a space too.
    value.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

QJsonObject SyncPlanningFixture::audioRecord(const QString &dir, int size, const QString &url,
                                             const QString &md5, const QString &fastMd5)
{
    return QJsonObject{{"id", 1},         {"characterDir", dir}, {"fileSize", size},
                       {"audioUrl", url}, {"audioMd5", md5},     {"audioFastMd5", fastMd5}};
}

QByteArray SyncPlanningFixture::audioList(const QJsonArray &records)
{
    // The list is wrapped in the service's envelope: code 200, result true, and the records under
    // "data".
    return QJsonDocument(QJsonObject{{"code", 200}, {"result", true}, {"data", records}})
        .toJson(QJsonDocument::Compact);
}
