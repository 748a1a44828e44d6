// Redirects of an audio file: followed from https to https, to another host
// too, but never down to plain http, where nothing may be fetched.

#include "app/TlsSetup.h"
#include "sync/TransferWorker.h"
#include "tests/support/StandIn.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

class TestTransferRedirects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
        QVERIFY(TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem()) > 0);
        // A plain-http server: every connection to it is counted and closed.
        QVERIFY(m_plain.listen(QHostAddress::LocalHost));
        connect(&m_plain, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_plain.nextPendingConnection()) {
                ++m_plainConnections;
                socket->abort();
                socket->deleteLater();
            }
        });
    }

    void cleanup()
    {
        QVERIFY(m_service.setFaults({}));
        QVERIFY(m_service.setRedirectTarget(QString()));
    }

    void onlyHttps_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("toPlainHttp");

        QTest::newRow("301 to another https host") << 301 << false;
        QTest::newRow("302 to another https host") << 302 << false;
        QTest::newRow("307 to another https host") << 307 << false;
        QTest::newRow("308 to another https host") << 308 << false;
        QTest::newRow("301 to http") << 301 << true;
        QTest::newRow("302 to http") << 302 << true;
        QTest::newRow("307 to http") << 307 << true;
        QTest::newRow("308 to http") << 308 << true;
    }

    void onlyHttps()
    {
        QFETCH(int, status);
        QFETCH(bool, toPlainHttp);

        const QJsonObject record =
            m_service.audioOf(m_service.characterIds("en").at(0)).at(0).toObject();
        const QString url = record["audioUrl"].toString();
        const qint64 size = qint64(record["fileSize"].toDouble());
        QVERIFY(m_service.setFaults({QStringLiteral("redirect%1@/audio/*").arg(status)}));
        if (toPlainHttp)
            QVERIFY(m_service.setRedirectTarget(
                QStringLiteral("http://127.0.0.1:%1").arg(m_plain.serverPort())));
        QVERIFY(m_service.clearRequestLog());
        m_plainConnections = 0;

        TransferWorker worker; // no writer: the body is counted and dropped
        QSignalSpy fetched(&worker, &TransferWorker::fetched);
        worker.fetch(1, url, size, 30000);
        QVERIFY(fetched.wait(30000));

        const QList<QVariant> end = fetched.takeFirst();
        const QString why = end.at(3).toString();
        if (toPlainHttp) {
            QVERIFY2(end.at(1).toInt() == TransferWorker::Failed, qPrintable(why));
            QCOMPARE(end.at(2).toLongLong(), qint64(0));
        } else {
            QVERIFY2(end.at(1).toInt() == TransferWorker::Complete, qPrintable(why));
            QCOMPARE(end.at(2).toLongLong(), size);
        }
        // The file was asked for at its own address, and then at the other
        // https host only when the redirect was followed. (Qt 5 may send the
        // first request twice when it leaves that connection for the next
        // host.)
        QStringList hosts;
        for (const QJsonValue &request : m_service.requests())
            hosts << request.toObject()["headers"].toObject()["host"].toString();
        hosts.removeDuplicates();
        QStringList expected{QStringLiteral("127.0.0.1:%1").arg(m_service.port())};
        if (!toPlainHttp)
            expected << QStringLiteral("localhost:%1").arg(m_service.port());
        QVERIFY2(hosts == expected, qPrintable(hosts.join(' ')));
        QTest::qWait(200); // a connection under way is seen by now
        QCOMPARE(m_plainConnections, 0);
    }

private:
    StandIn m_service;
    QTcpServer m_plain;
    int m_plainConnections = 0;
};

QTEST_MAIN(TestTransferRedirects)
#include "tst_transferredirects.moc"
