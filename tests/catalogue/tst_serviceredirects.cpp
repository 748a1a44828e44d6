// The story service's requests follow no redirect: a 3xx is a failed reply,
// and nothing reaches the address it names. Qt 6 would follow a 307 or 308
// by itself and send the POST again, custom code included, to wherever the
// reply points.

#include "app/TlsSetup.h"
#include "catalogue/ServiceClient.h"
#include "catalogue/ServiceReply.h"
#include "tests/support/StandIn.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QtTest>

class TestServiceRedirects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
        QVERIFY(TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem()) > 0);
    }

    void cleanup() { QVERIFY(m_service.setFaults({})); }

    void redirectIsNotFollowed_data()
    {
        QTest::addColumn<QString>("kind"); // "characters", "joker" or "audio"
        QTest::addColumn<int>("status");

        QTest::newRow("catalogue 307") << "characters" << 307;
        QTest::newRow("catalogue 308") << "characters" << 308;
        QTest::newRow("custom character 307") << "joker" << 307;
        QTest::newRow("audio list 307") << "audio" << 307;
        QTest::newRow("audio list 308") << "audio" << 308;
        QTest::newRow("audio list 302") << "audio" << 302;
    }

    void redirectIsNotFollowed()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);

        // The redirect points at this same stand-in under the name
        // "localhost", which its certificate names too: a client that
        // followed would get a good reply there.
        QVERIFY(m_service.setFaults({QStringLiteral("redirect%1@/api/v1/*").arg(status)}));
        QVERIFY(m_service.clearRequestLog());
        ServiceClient client;
        client.setBaseUrl(m_service.baseUrl());
        const QString code = m_service.manifest()["jokerCode"].toString();
        QNetworkReply *reply = kind == "audio"
            ? client.requestAudioList(m_service.characterIds("en").mid(0, 2), code, "en")
            : client.requestCharacters("en", kind == "joker");
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);

        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().host(),
                 QStringLiteral("localhost"));
        const ServiceReply read = client.readReply(reply);
        QVERIFY(!read.accepted());
        QCOMPARE(read.data.size(), 0);

        // One request, at the address asked for; none at the other host.
        const QJsonArray requests = m_service.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).toObject()["headers"].toObject()["host"].toString(),
                 QStringLiteral("127.0.0.1:%1").arg(m_service.port()));
    }

private:
    StandIn m_service;
};

QTEST_MAIN(TestServiceRedirects)
#include "tst_serviceredirects.moc"
