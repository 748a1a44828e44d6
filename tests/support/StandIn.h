#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs the local story service stand-in (tools/standin/standin.py, HTTPS on
// 127.0.0.1) as a child process for the length of a test.
//
//     StandIn service;                 // the build folder's demo data
//     QVERIFY(service.start());        // free port, trusted certificate
//     TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem());
//     actions.setBaseUrl(service.baseUrl());
//     QVERIFY(service.setFaults({"slow-audio"}));
//
// The demo data is generated from a fixed seed, so two data folders hold the
// same files; the stand-in only reads them once they are made, so every
// StandIn of a build folder shares one (sharedDataDir()). The child exits with
// the test process even when the test crashes (it watches its stdin).
//
// Fault modes for setFaults(): "http500", "html", "result-false",
// "refuse-code", "slow-audio", "drop-audio", "corrupt-audio", "audio-404",
// "escaping-dirs", "drop-after:N", "audio-503[:S]", "ignore-range",
// "bad-content-range", and "redirect301", "redirect302", "redirect307",
// "redirect308" (the same path and query at setRedirectTarget(); a request
// that arrives there is answered as usual). Each may carry a target and a
// count:
//     "drop-audio@/audio/STORIES/C01/S001.SMP"   only that path
//     "http500@/api/v1/da/*"                      paths with that prefix
//     "http500*1"                                 only the first matching request
//     "audio-404@/audio/STORIES/C02/*x2"          both, prefix and count
// Without a target the API modes (http500, html, result-false) hit every
// /api/v1 request, the audio modes every /audio/ request.
class StandIn
{
public:
    // Empty dataDir: sharedDataDir() from start() on, or, outside a build
    // folder, a fresh temporary folder owned by this object.
    explicit StandIn(const QString &dataDir = QString());
    ~StandIn(); // stops the process

    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    // Starts the stand-in on 127.0.0.1 and waits until it serves. port 0
    // picks a free port. untrusted: serve the certificate of the CA that no
    // build trusts.
    bool start(int port = 0, bool untrusted = false);
    void stop(); // SIGTERM, then waits for the exit
    bool isRunning() const;

    QString origin() const; // "https://127.0.0.1:PORT"
    QString baseUrl() const; // origin() + "/api/v1"
    // This stand-in under another host name: "https://localhost:PORT" (its
    // certificate names both). The redirect modes' target unless set.
    QString otherHostOrigin() const;
    int port() const { return m_port; }
    QString dataDir() const;
    QString errorString() const { return m_error; }

    // Replaces the active fault modes (empty list: none). Returns once the
    // stand-in has taken them; false if it refused a mode or is not running.
    bool setFaults(const QStringList &modes);
    // Whether audio list records carry their "characterId" (the default) or
    // come as the service sends them, without it.
    bool setRecordsNameCharacter(bool name);
    // Chunk size and pause between chunks of "slow-audio" (defaults: 16384
    // bytes, 50 ms, so about 3 s for 1 MB).
    bool setSlowAudio(int chunkBytes, int pauseMs);
    // Where the redirect modes send a request: the same path and query under
    // this URL ("http://127.0.0.1:PORT", "file:///folder"); empty:
    // otherHostOrigin().
    bool setRedirectTarget(const QString &to);
    // How long "slow-api" holds each API reply back (default 10000 ms).
    bool setSlowApi(int delayMs);

    // The demo data as served:
    // {
    //   "origin": "...", "baseUrl": "...", "jokerCode": "VAD2026",
    //   "languages": ["en", "el"],
    //   "characters": { "en": [character records], "el": [...] },
    //   "joker":      { "en": [custom-character records], "el": [...] },
    //   "jokerCharacterId": 900,
    //   "audio": { "<characterId>": [audio records: id, characterId,
    //              characterDir, fileSize, audioUrl, audioMd5, audioFastMd5] }
    // }
    // Audio records are the same in every language.
    QJsonObject manifest() const;
    // Local file behind an audio record ("STORIES/C03/S002" ->
    // <dataDir>/audio/STORIES/C03/S002.SMP).
    QString audioFile(const QString &characterDir) const;
    // The characterId of every catalogue character of a language, in order.
    QList<int> characterIds(const QString &language = QStringLiteral("el")) const;
    // The audio records of one character.
    QJsonArray audioOf(int characterId) const;
    // The files of these characters as a box should hold them:
    // "<characterDir>.SMP" -> the bytes the stand-in serves.
    QMap<QString, QByteArray> expectedFiles(const QList<int> &characterIds) const;
    // Paths of the audio files requested since the log was last cleared.
    QStringList audioRequests() const;

    // Requests received since start (or the last clearRequestLog), oldest
    // first, control requests excluded. One entry per request:
    //     "METHOD /path?query\n"
    //     "Header-Name: value\n"        (one line per header, as received)
    //     "\n"
    //     "<body as text>"
    QStringList requestLog() const;
    // The same as objects: method, path, query, target, headers (object,
    // names in lower case), body.
    QJsonArray requests() const;
    bool clearRequestLog();

    // PEM of the CA that local builds embed (BuildConfig::extraCaPem when
    // set, else <tls dir>/ca.pem) and of the CA that nobody trusts.
    static QByteArray trustedCaPem();
    static QByteArray untrustedCaPem();
    // Folder with ca.pem, server.pem, server.key (and untrusted/): the folder
    // of the CA embedded in this build; FABLEMOOR_TLS_DIR overrides.
    static QString tlsDir();
    static QString sourceDir();
    // The demo data every StandIn of this build folder shares,
    // $FABLEMOOR_BUILD_DIR/test-standin-data-<generator's digest>: made by the
    // first test that
    // needs it, under another name and then renamed, so that tests running
    // side by side see it whole or not at all. Empty outside a build folder,
    // and when it cannot be made (with the reason in error).
    static QString sharedDataDir(QString *error = nullptr);

private:
    QByteArray control(const QByteArray &method, const QByteArray &path,
                       const QByteArray &body = QByteArray(), int *status = nullptr) const;

    QString m_dataDir;
    QScopedPointer<QTemporaryDir> m_tempDir;
    QScopedPointer<QProcess> m_process;
    int m_port = 0;
    bool m_untrusted = false;
    QString m_error;
    mutable QJsonObject m_manifest;
};
