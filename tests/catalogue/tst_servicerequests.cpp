// Every request of the story service as it reaches the wire: method, target,
// the headers the client sets and the body, against the bytes written down
// here. The audio list's body is checked here only: the run's own tests look
// at what it carries, not at how it is encoded.
#include "catalogue/ServiceClient.h"
#include "tests/support/LocalHttpServer.h"

#include <QNetworkReply>
#include <QtTest>

namespace {

// The custom code as a form decoder (the service) reads it back.
QString jokerDecoded(const QByteArray &body)
{
    const int at = body.indexOf("&joker=");
    if (at < 0)
        return QString();
    QByteArray value = body.mid(at + 7);
    value.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

} // namespace

class TestServiceRequests : public QObject
{
    Q_OBJECT
private slots:
    void requestsOnTheWire_data()
    {
        QTest::addColumn<QString>("kind"); // "characters", "joker" or "audio"
        QTest::addColumn<QString>("language");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("catalogue el") << "characters"
                                      << "el" << QList<int>{} << ""
                                      << "/api/v1/characters?language_code=el" << QByteArray();
        QTest::newRow("catalogue, no language")
            << "characters" << QString() << QList<int>{} << ""
            << "/api/v1/characters?language_code=" << QByteArray();
        QTest::newRow("custom character en")
            << "joker"
            << "en" << QList<int>{} << ""
            << "/api/v1/characters?language_code=en&joker=1" << QByteArray();

        // The audio list: ids in the order given, then the code, encoded as
        // a form field so that no character of it can start another field.
        const QString audio = "/api/v1/da/audio?language_code=";
        QTest::newRow("audio, three characters, no code")
            << "audio"
            << "el" << QList<int>{4, 9, 12} << "" << audio + "el"
            << QByteArray("&ids[]=4&ids[]=9&ids[]=12");
        QTest::newRow("audio, one character")
            << "audio"
            << "en" << QList<int>{7} << "" << audio + "en" << QByteArray("&ids[]=7");
        QTest::newRow("audio, a code only")
            << "audio"
            << "el" << QList<int>{} << "ABC" << audio + "el" << QByteArray("&joker=ABC");
        QTest::newRow("audio, characters and a code with ampersand and blanks")
            << "audio"
            << "el" << QList<int>{4, 9, 12} << "A&B C" << audio + "el"
            << QByteArray("&ids[]=4&ids[]=9&ids[]=12&joker=A%26B+C");
        QTest::newRow("audio, code with = + %") << "audio"
                                                << "el" << QList<int>{7} << "x=y+z%" << audio + "el"
                                                << QByteArray("&ids[]=7&joker=x%3Dy%2Bz%25");
        QTest::newRow("audio, non-ASCII code only")
            << "audio"
            << "el" << QList<int>{} << QString::fromUtf8("Κ1") << audio + "el"
            << QByteArray("&joker=%CE%9A1");
        // Nothing chosen: the request still goes out, with an empty body.
        QTest::newRow("audio, nothing")
            << "audio"
            << "el" << QList<int>{} << "" << audio + "el" << QByteArray();
    }

    void requestsOnTheWire()
    {
        QFETCH(QString, kind);
        QFETCH(QString, language);
        QFETCH(QList<int>, ids);
        QFETCH(QString, code);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);

        LocalHttpServer server;
        QVERIFY(server.listen());
        ServiceClient client;
        client.setBaseUrl(server.origin() + QStringLiteral("/api/v1"));

        const bool post = kind == QLatin1String("audio");
        QNetworkReply *reply = post
            ? client.requestAudioList(ids, code, language)
            : client.requestCharacters(language, kind == QLatin1String("joker"));
        QTRY_COMPARE(server.count(), 1);
        QCOMPARE(ServiceClient::languageOf(reply), language);

        const LocalHttpServer::Request &r = server.request(0);
        QCOMPARE(r.method, post ? QStringLiteral("POST") : QStringLiteral("GET"));
        QCOMPARE(r.target, target);
        QCOMPARE(r.body, body);
        // Every request, the GETs too, says it is a form; none carries a token.
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(!r.hasHeader("Authorization"));
        if (post)
            QCOMPARE(r.header("Content-Length"), QByteArray::number(body.size()));
        QCOMPARE(jokerDecoded(r.body), code);
    }
};

QTEST_GUILESS_MAIN(TestServiceRequests)
#include "tst_servicerequests.moc"
