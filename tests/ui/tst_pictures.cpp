// The tiles' pictures through the program's own network access: https only,
// at every hop of a redirect, within a size and a time. A picture that breaks
// a rule is never fetched whole and the tile shows its placeholder.

#include "app/TlsSetup.h"
#include "catalogue/PictureNetworkFactory.h"
#include "tests/support/EndlessTlsServer.h"
#include "tests/support/StandIn.h"
#include "tests/ui/HomePageFixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

constexpr int loadingStatus = 2; // Image.Loading
constexpr int errorStatus = 3; // Image.Error

} // namespace

class TestPictures : public QObject, HomePageFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
        // What the program does with the extra CA of the build.
        QVERIFY(TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem()) > 0);
        // A plain-http server that answers nobody: every connection to it is
        // counted and closed.
        QVERIFY(m_plain.listen(QHostAddress::LocalHost));
        connect(&m_plain, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_plain.nextPendingConnection()) {
                ++m_plainConnections;
                socket->abort();
                socket->deleteLater();
            }
        });
        const QJsonObject first =
            m_service.manifest()["characters"].toObject()["en"].toArray().at(0).toObject();
        m_picture = first["characterImage"].toString();
        QVERIFY(m_picture.startsWith(m_service.origin() + "/images/"));
        m_pictureSize = QFileInfo(m_service.dataDir() + QUrl(m_picture).path()).size();
        QVERIFY(m_pictureSize > 100);
    }

    void cleanup()
    {
        stop();
        QVERIFY(m_service.setFaults({}));
        QVERIFY(m_service.setRedirectTarget(QString()));
        QVERIFY(m_service.setSlowAudio(16384, 50));
    }

    void onlyHttpsAtEveryHop_data()
    {
        QTest::addColumn<QString>("source"); // "https", "plain" (http), or a URL
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("redirectTo"); // "", "plain", "file"
        QTest::addColumn<bool>("shown");

        QTest::newRow("https") << "https"
                               << ""
                               << "" << true;
        QTest::newRow("301 to another https host") << "https"
                                                   << "redirect301"
                                                   << "" << true;
        QTest::newRow("307 to another https host") << "https"
                                                   << "redirect307"
                                                   << "" << true;
        QTest::newRow("301 to http") << "https"
                                     << "redirect301"
                                     << "plain" << false;
        QTest::newRow("302 to http") << "https"
                                     << "redirect302"
                                     << "plain" << false;
        QTest::newRow("307 to http") << "https"
                                     << "redirect307"
                                     << "plain" << false;
        QTest::newRow("308 to http") << "https"
                                     << "redirect308"
                                     << "plain" << false;
        // The picture is there on disk, so a loader that followed would show it.
        QTest::newRow("302 to a local file") << "https"
                                             << "redirect302"
                                             << "file" << false;
        QTest::newRow("http address") << "plain"
                                      << ""
                                      << "" << false;
    }

    void onlyHttpsAtEveryHop()
    {
        QFETCH(QString, source);
        QFETCH(QString, fault);
        QFETCH(QString, redirectTo);
        QFETCH(bool, shown);

        if (!fault.isEmpty())
            QVERIFY(m_service.setFaults({fault + "@/images/*"}));
        if (redirectTo == "plain")
            QVERIFY(m_service.setRedirectTarget(plainOrigin()));
        else if (redirectTo == "file")
            QVERIFY(
                m_service.setRedirectTarget(QUrl::fromLocalFile(m_service.dataDir()).toString()));
        QVERIFY(m_service.clearRequestLog());
        m_plainConnections = 0;

        const QString address =
            (source == "plain" ? plainOrigin() + QUrl(m_picture).path() : m_picture) + rowQuery();
        PictureNetworkFactory network;
        showTile(address, &network);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *image = inTile(tile(0), "image");

        QCOMPARE(image->property("status").toInt() != errorStatus, shown);
        QCOMPARE(inTile(tile(0), "placeholder")->isVisible(), !shown);
        if (source == "https") {
            // The loader did ask, and a followed redirect reached the other host.
            const QJsonArray requests = m_service.requests();
            QVERIFY(!requests.isEmpty());
            const QString lastHost =
                requests.last().toObject()["headers"].toObject()["host"].toString();
            QCOMPARE(lastHost.startsWith("localhost:"), !fault.isEmpty() && shown);
        }
        // Give a connection the loader might have opened time to be seen.
        QTest::qWait(200);
        QCOMPARE(m_plainConnections, 0);
    }

    void withinSizeAndTime_data()
    {
        QTest::addColumn<int>("extraBytes"); // cap: the picture's size plus this
        QTest::addColumn<bool>("stalls");
        QTest::addColumn<bool>("shown");

        QTest::newRow("as large as the cap") << 0 << false << true;
        QTest::newRow("a byte over the cap") << -1 << false << false;
        QTest::newRow("stalls") << 0 << true << false;
    }

    void withinSizeAndTime()
    {
        QFETCH(int, extraBytes);
        QFETCH(bool, stalls);
        QFETCH(bool, shown);

        if (stalls) {
            // Headers and a first piece, then nothing for ten minutes.
            QVERIFY(m_service.setSlowAudio(100, 600000));
            QVERIFY(m_service.setFaults({"slow-audio@/images/*"}));
        }
        PictureNetworkManager::Limits limits;
        limits.maxBodySize = m_pictureSize + extraBytes;
        limits.timeoutMs = 1500;
        PictureNetworkFactory network(limits);
        showTile(m_picture + rowQuery(), &network);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *image = inTile(tile(0), "image");

        QCOMPARE(image->property("status").toInt() != errorStatus, shown);
        QCOMPARE(inTile(tile(0), "placeholder")->isVisible(), !shown);
    }

    // A body with no length that never ends is cut once it passes the cap,
    // long before the time-out.
    void endlessBodyIsCutAtTheCap()
    {
        EndlessTlsServer endless;
        QVERIFY(endless.start());
        PictureNetworkManager::Limits limits;
        limits.maxBodySize = qint64(1) << 20;
        limits.timeoutMs = 600000;
        PictureNetworkFactory network(limits);
        showTile(endless.origin() + "/endless.png", &network);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(inTile(tile(0), "image")->property("status").toInt(), errorStatus);
        QVERIFY(inTile(tile(0), "placeholder")->isVisible());
        QCOMPARE(endless.connections(), 1);
        // Beyond the cap, only what was already on its way.
        QVERIFY2(endless.sentSoFar() < limits.maxBodySize + (qint64(16) << 20),
                 qPrintable(QString::number(endless.sentSoFar())));
    }

private:
    QString plainOrigin() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_plain.serverPort());
    }

    // Pictures are kept by address for the whole process; each row asks for
    // its own.
    static QString rowQuery()
    {
        return "?row=" + QString::fromLatin1(QUrl::toPercentEncoding(QTest::currentDataTag()));
    }

    // One tile with that picture, once its picture has loaded or failed.
    void showTile(const QString &address, QQmlNetworkAccessManagerFactory *network)
    {
        start({{7, address, false}}, network);
        if (QTest::currentTestFailed())
            return;
        QQuickItem *image = inTile(tile(0), "image");
        QTRY_VERIFY_WITH_TIMEOUT(image->property("status").toInt() != loadingStatus, 20000);
    }

    StandIn m_service;
    QTcpServer m_plain;
    int m_plainConnections = 0;
    QString m_picture;
    qint64 m_pictureSize = 0;
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
