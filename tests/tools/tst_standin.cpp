// The StandIn fixture that the other suites use: starting and stopping the
// stand-in, the CA the program trusts, and the control requests and manifest
// helpers, seen through the program's own network stack. The fault modes
// themselves are tested with the stand-in (tests/tools/test_standin_faults.py).
#include "app/TlsSetup.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// This holds what one reply left behind, read after its finished signal.
struct Fetched
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // This stays 0 when the reply carries no HTTP status, as the attribute's invalid variant
    // converts to 0.
    int status = 0;
    QByteArray body;
    // This is -1 only until fetch reads the header. A missing Content-Length header converts to 0.
    qint64 contentLength = -1;
    // Each downloadProgress signal adds one, so a body that arrives in pieces gives several.
    int progressReports = 0;
};

// One request, waited for without a fixed sleep.
Fetched fetch(const QString &url, const QByteArray &postBody = QByteArray(), bool post = false)
{
    // Each request gets a fresh manager, so no connection or cache is shared between calls.
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    // The form content type is set on GETs too. The request-log test checks it on the POST.
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // postBody is ignored unless post is true.
    QNetworkReply *reply = post ? manager.post(request, postBody) : manager.get(request);
    Fetched f;
    // f is captured by reference. It outlives the reply, which is deleted before f is returned.
    QObject::connect(reply, &QNetworkReply::downloadProgress,
                     [&f](qint64, qint64) { ++f.progressReports; });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // On a 60 s timeout this only warns and goes on, so the fields below take the unfinished
    // reply's state.
    if (!finished.wait(60000))
        qWarning("no reply from %s", qPrintable(url));
    f.error = reply->error();
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // After finished, readAll returns the whole body.
    f.body = reply->readAll();
    delete reply;
    return f;
}

QJsonObject json(const QByteArray &body)
{
    // Text that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(body).object();
}

bool accepted(const QJsonObject &envelope)
{
    // A missing code or result reads as 0 or false, so such an envelope counts as refused.
    return envelope.value("code").toInt() == 200 && envelope.value("result").toBool();
}

} // namespace

class StandInTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void servesOverTrustedTls_data();
    void servesOverTrustedTls();
    void audioFilesMatchTheirRecords();
    void slowAudioReportsProgress();
    void helpersAgreeWithWhatIsServed();
    void refusesAnUnknownMode();
    void requestLogShowsWhatWasSent();
    void untrustedCertificateIsRefused();
    void buildFolderSharesOneDataSet();
    void freshFoldersHoldTheSameData();
    void stopEndsTheService();

private:
    QJsonObject firstAudio(int characterId) const
    {
        // This is the first record listed under the character's id, with the id used as a string
        // key in the manifest's audio object.
        return m_manifest.value("audio")
            .toObject()
            .value(QString::number(characterId))
            .toArray()
            .first()
            .toObject();
    }

    StandIn m_service;
    QJsonObject m_manifest;
};

void StandInTest::initTestCase()
{
    QVERIFY(TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem()) > 0);
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    QVERIFY(m_service.isRunning());
    QVERIFY(m_service.origin().startsWith("https://127.0.0.1:"));
    // The API base is the origin plus "/api/v1", and the manifest must name the same base.
    QCOMPARE(m_service.baseUrl(), m_service.origin() + "/api/v1");
    m_manifest = m_service.manifest();
    QCOMPARE(m_manifest.value("baseUrl").toString(), m_service.baseUrl());
    // This is the joker code that the audio-list row posts.
    QCOMPARE(m_manifest.value("jokerCode").toString(), QString("VAD2026"));
    // The "el" catalogue holds at least eight characters.
    QVERIFY(m_manifest.value("characters").toObject().value("el").toArray().size() >= 8);
}

void StandInTest::servesOverTrustedTls_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("post");
    QTest::addColumn<QByteArray>("expectStart");

    QTest::newRow("probe") << "/" << QByteArray() << false << QByteArray("<!DOCTYPE html>");
    QTest::newRow("catalogue") << "/api/v1/characters?language_code=el" << QByteArray() << false
                               << QByteArray("{");
    QTest::newRow("custom") << "/api/v1/characters?language_code=en&joker=1" << QByteArray()
                            << false << QByteArray("{");
    QTest::newRow("audio list") << "/api/v1/da/audio?language_code=en"
                                << QByteArray("&ids[]=201&joker=VAD2026") << true
                                << QByteArray("{");
    // The image must begin with the PNG file signature.
    QTest::newRow("image") << "/images/201.png" << QByteArray() << false
                           << QByteArray("\x89PNG\r\n\x1a\n");
}

void StandInTest::servesOverTrustedTls()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, post);
    QFETCH(QByteArray, expectStart);
    const Fetched f = fetch(m_service.origin() + path, body, post);
    QCOMPARE(f.error, QNetworkReply::NoError);
    QCOMPARE(f.status, 200);
    QVERIFY(f.body.startsWith(expectStart));
    // Content-Length must equal the bytes actually received, so the reply was neither cut short
    // nor sent without a length.
    QCOMPARE(f.contentLength, qint64(f.body.size()));
    // Rows whose body starts with "{" must also be accepted envelopes.
    if (expectStart == "{")
        QVERIFY(accepted(json(f.body)));
}

void StandInTest::audioFilesMatchTheirRecords()
{
    // A record from the service, its file on disk and its download agree.
    const Fetched list =
        fetch(m_service.baseUrl() + "/da/audio?language_code=el", "&ids[]=205&ids[]=202", true);
    // Two characters are asked for, so at least six records come back.
    const QJsonArray records = json(list.body).value("data").toArray();
    QVERIFY(records.size() >= 6);
    // The expected records are those of 205 and then those of 202, the order of the ids in the
    // request. The comparison also checks that order.
    QJsonArray expected = m_manifest.value("audio").toObject().value("205").toArray();
    for (const QJsonValue &v : m_manifest.value("audio").toObject().value("202").toArray())
        expected.append(v);
    QCOMPARE(records, expected);
    for (const QJsonValue &v : records) {
        const QJsonObject r = v.toObject();
        const QString dir = r.value("characterDir").toString();
        // Each audio URL is the origin, "/audio/", the character folder and ".SMP".
        QCOMPARE(r.value("audioUrl").toString(), m_service.origin() + "/audio/" + dir + ".SMP");
        QFile local(m_service.audioFile(dir));
        QVERIFY2(local.open(QIODevice::ReadOnly), qPrintable(local.fileName()));
        const QByteArray bytes = local.readAll();
        QCOMPARE(bytes.size(), r.value("fileSize").toInt());
        QCOMPARE(TestFiles::md5(bytes), r.value("audioMd5").toString());
        // The fast digest covers the 131072 bytes starting at offset 262144.
        QCOMPARE(TestFiles::md5(bytes.mid(262144, 131072)), r.value("audioFastMd5").toString());

        const Fetched file = fetch(r.value("audioUrl").toString());
        QCOMPARE(file.error, QNetworkReply::NoError);
        // The download must have the same length as the file on disk, and the same digest.
        QCOMPARE(file.contentLength, qint64(bytes.size()));
        QCOMPARE(TestFiles::md5(file.body), r.value("audioMd5").toString());
    }
}

void StandInTest::slowAudioReportsProgress()
{
    const QJsonObject audio = firstAudio(203); // 393216 bytes
    QVERIFY(m_service.setSlowAudio(8192, 40)); // 48 pieces, about 2 s
    QVERIFY(m_service.setFaults({"slow-audio"}));
    const Fetched f = fetch(audio.value("audioUrl").toString());
    // Faults and pacing are set again before any check can fail, so the shared service is not left
    // slow.
    QVERIFY(m_service.setFaults({}));
    QVERIFY(m_service.setSlowAudio(16384, 50));
    QCOMPARE(f.error, QNetworkReply::NoError);
    QCOMPARE(TestFiles::md5(f.body), audio.value("audioMd5").toString());
    // Delivered in pieces: several progress reports before the end.
    QVERIFY2(f.progressReports >= 4, qPrintable(QString::number(f.progressReports)));
}

void StandInTest::helpersAgreeWithWhatIsServed()
{
    const QList<int> ids = m_service.characterIds(QStringLiteral("el"));
    QVERIFY(ids.size() >= 8);
    // The helper must return the manifest's own records for that character.
    const QJsonArray records = m_service.audioOf(ids.first());
    QCOMPARE(records,
             m_manifest.value("audio").toObject().value(QString::number(ids.first())).toArray());
    // The files are keyed by character folder plus ".SMP", the same key the loop below looks up.
    const QMap<QString, QByteArray> files = m_service.expectedFiles({ids.first()});
    QCOMPARE(files.size(), records.size());

    // The log is cleared so that audioRequests lists only the fetches made here.
    QVERIFY(m_service.clearRequestLog());
    QStringList fetched;
    for (const QJsonValue &v : records) {
        const QJsonObject r = v.toObject();
        const Fetched f = fetch(r.value("audioUrl").toString());
        QCOMPARE(f.body, files.value(r.value("characterDir").toString() + ".SMP"));
        fetched << QUrl(r.value("audioUrl").toString()).path();
    }
    // The logged audio paths must match the fetched paths, in fetch order.
    QCOMPARE(m_service.audioRequests(), fetched);
}

void StandInTest::refusesAnUnknownMode()
{
    QVERIFY(m_service.setFaults({"audio-404"}));
    // QTest requires this warning to appear, and it does not fail the test when it does.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("fault modes refused"));
    QVERIFY(!m_service.setFaults({"no-such-mode"}));
    // The earlier set stays active until replaced.
    QCOMPARE(fetch(firstAudio(201).value("audioUrl").toString()).status, 404);
    // Clearing the modes brings the audio back.
    QVERIFY(m_service.setFaults({}));
    QCOMPARE(fetch(firstAudio(201).value("audioUrl").toString()).status, 200);
}

void StandInTest::requestLogShowsWhatWasSent()
{
    QVERIFY(m_service.clearRequestLog());
    QCOMPARE(m_service.requestLog(), {});
    fetch(m_service.baseUrl() + "/characters?language_code=el&joker=1");
    // The body holds an unencoded space and "&", and the log must show it unchanged.
    fetch(m_service.baseUrl() + "/da/audio?language_code=el", "&ids[]=4&joker=A B&C", true);

    const QStringList log = m_service.requestLog();
    QCOMPARE(log.size(), 2);
    // Each log entry starts with the method and the path with its query, followed by a newline.
    QVERIFY(log.at(0).startsWith("GET /api/v1/characters?language_code=el&joker=1\n"));
    QVERIFY(log.at(1).startsWith("POST /api/v1/da/audio?language_code=el\n"));
    QVERIFY(log.at(1).contains("\nContent-Type: application/x-www-form-urlencoded\n"));
    // Headers end with a blank line, followed by the body as it was sent.
    QVERIFY(log.at(1).endsWith("\n\n&ids[]=4&joker=A B&C"));

    // The structured view splits the path from the query and stores header names in lower case.
    const QJsonObject last = m_service.requests().last().toObject();
    QCOMPARE(last.value("method").toString(), QString("POST"));
    QCOMPARE(last.value("path").toString(), QString("/api/v1/da/audio"));
    QCOMPARE(last.value("query").toString(), QString("language_code=el"));
    QCOMPARE(last.value("headers").toObject().value("content-type").toString(),
             QString("application/x-www-form-urlencoded"));
    // No authorization header was sent with the POST.
    QVERIFY(!last.value("headers").toObject().contains("authorization"));
}

void StandInTest::untrustedCertificateIsRefused()
{
    StandIn untrusted(m_service.dataDir());
    QVERIFY2(untrusted.start(0, true), qPrintable(untrusted.errorString()));
    const Fetched f = fetch(untrusted.origin() + "/");
    // Its certificate is refused during the handshake, so no HTTP status arrives.
    QCOMPARE(f.error, QNetworkReply::SslHandshakeFailedError);
    // The control channel trusts the untrusted CA on purpose.
    QVERIFY(untrusted.setFaults({}));
}

void StandInTest::buildFolderSharesOneDataSet()
{
    // Made once per build folder, whole, and found again by the next StandIn.
    const QString shared = StandIn::sharedDataDir();
    // The shared folder sits under the build directory named by the environment variable, with
    // this prefix.
    QVERIFY2(shared.startsWith(qEnvironmentVariable("FABLEMOOR_BUILD_DIR") + "/test-standin-data-"),
             qPrintable(shared));
    QCOMPARE(m_service.dataDir(), shared);
    StandIn other;
    // A second StandIn built without a folder finds the same data set.
    QVERIFY2(other.start(), qPrintable(other.errorString()));
    QCOMPARE(other.dataDir(), shared);
}

void StandInTest::freshFoldersHoldTheSameData()
{
    // The demo data comes from a fixed seed: made again elsewhere, it is the
    // same.
    QTemporaryDir fresh;
    QVERIFY(fresh.isValid());
    const QString folder = fresh.path();
    {
        // other lives in this inner scope, so it is destroyed before the temporary folder it uses
        // is removed.
        StandIn other(folder);
        QCOMPARE(other.dataDir(), folder);
        QVERIFY(folder != m_service.dataDir());
        QVERIFY2(other.start(), qPrintable(other.errorString()));
        // Both services run at once, on different ports.
        QVERIFY(other.port() != m_service.port());
        const QJsonObject a = other.manifest(), b = m_manifest;
        // The same character ids must have audio in both data sets.
        QCOMPARE(a.value("audio").toObject().keys(), b.value("audio").toObject().keys());
        for (const QString &id : b.value("audio").toObject().keys()) {
            const QJsonArray ra = a.value("audio").toObject().value(id).toArray();
            const QJsonArray rb = b.value("audio").toObject().value(id).toArray();
            QCOMPARE(ra.size(), rb.size());
            for (int i = 0; i < ra.size(); ++i) {
                // Record by record, the digests and folder names must match.
                QCOMPARE(ra.at(i).toObject().value("audioMd5"),
                         rb.at(i).toObject().value("audioMd5"));
                QCOMPARE(ra.at(i).toObject().value("characterDir"),
                         rb.at(i).toObject().value("characterDir"));
            }
        }
        // The titles must match in both languages.
        for (const char *lang : {"en", "el"}) {
            const QJsonArray ca = a.value("characters").toObject().value(lang).toArray();
            const QJsonArray cb = b.value("characters").toObject().value(lang).toArray();
            QCOMPARE(ca.size(), cb.size());
            for (int i = 0; i < ca.size(); ++i)
                QCOMPARE(ca.at(i).toObject().value("title"), cb.at(i).toObject().value("title"));
        }
    }
}

void StandInTest::stopEndsTheService()
{
    StandIn other(m_service.dataDir());
    QVERIFY(other.start());
    const QString origin = other.origin();
    QCOMPARE(fetch(origin + "/").error, QNetworkReply::NoError);
    // After stop, nothing listens on that port, so the next request is refused.
    other.stop();
    QVERIFY(!other.isRunning());
    QCOMPARE(fetch(origin + "/").error, QNetworkReply::ConnectionRefusedError);
}

// The tests run under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(StandInTest)
#include "tst_standin.moc"
