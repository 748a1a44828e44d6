#include "tests/support/StandIn.h"

#include "core/BuildConfig.h"
#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QtDebug>

namespace {

constexpr int startTimeoutMs = 180000; // first start generates the demo data
constexpr int stopTimeoutMs = 20000;
// Used both for the TLS handshake and for reading the whole control reply.
constexpr int controlTimeoutMs = 30000;

// An unreadable file and an empty one both give an empty array.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Makes the local CA pair when it is missing (the build script normally
// has made it already).
void ensureTls()
{
    const QString dir = StandIn::tlsDir();
    // Both the trusted and the untrusted certificate must be present. Otherwise the script runs
    // with the TLS folder as its argument, for at most two minutes.
    if (QFileInfo::exists(dir + "/server.pem") && QFileInfo::exists(dir + "/untrusted/server.pem"))
        return;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(StandIn::sourceDir() + "/tools/make-ca.sh", {dir});
    p.waitForFinished(120000);
}

} // namespace

StandIn::StandIn(const QString &dataDir) : m_dataDir(dataDir) { }

QString StandIn::sharedDataDir(QString *error)
{
    const QString build = qEnvironmentVariable("FABLEMOOR_BUILD_DIR");
    // Without a build folder there is no shared folder and no error, so start falls back to a
    // temporary folder.
    if (build.isEmpty() || !QFileInfo(build).isDir())
        return QString();
    // Named after the generator's source: a changed generator makes its own
    // folder instead of rewriting one that other tests read.
    const QByteArray generator = readFile(sourceDir() + "/tools/standin/demodata.py");
    // The folder name ends in the first 12 hex digits of the generator's MD5 hash.
    const QString shared =
        build + "/test-standin-data-" +
        QString::fromLatin1(
            QCryptographicHash::hash(generator, QCryptographicHash::Md5).toHex().left(12));
    // A manifest marks a finished folder. A half-made folder never carries this name, because it
    // is built under a temporary name and renamed afterwards.
    if (QFileInfo::exists(shared + "/manifest.json"))
        return shared;
    QTemporaryDir made(shared + ".making-XXXXXX");
    // maker already has a data folder, so its start does not come back here. Starting it is what
    // generates the demo data.
    StandIn maker(made.path());
    if (!made.isValid() || !maker.start()) {
        if (error)
            *error = "cannot make the demo data: " +
                (made.isValid() ? maker.errorString() : made.errorString());
        return QString();
    }
    maker.stop();
    // A test beside this one may have got there first: its folder stays,
    // and this one goes with `made`.
    if (QDir().rename(made.path(), shared))
        made.setAutoRemove(false);
    // Returns the folder only when a manifest is there, whichever process made it.
    return QFileInfo::exists(shared + "/manifest.json") ? shared : QString();
}

StandIn::~StandIn()
{
    stop();
}

QString StandIn::sourceDir()
{
    const QString env = qEnvironmentVariable("FABLEMOOR_SOURCE_DIR");
    // The environment variable wins. The build's default is used only when the variable is unset
    // or empty.
    return env.isEmpty() ? QStringLiteral(FABLEMOOR_DEFAULT_SOURCE_DIR) : env;
}

QString StandIn::tlsDir()
{
    const QString env = qEnvironmentVariable("FABLEMOOR_TLS_DIR");
    return env.isEmpty() ? QStringLiteral(FABLEMOOR_DEFAULT_TLS_DIR) : env;
}

QByteArray StandIn::trustedCaPem()
{
    const QByteArray embedded(BuildConfig::extraCaPem);
    // A CA built into the program is preferred. Only without one are the files made and read from
    // disk.
    if (!embedded.trimmed().isEmpty())
        return embedded;
    ensureTls();
    return readFile(tlsDir() + "/ca.pem");
}

QByteArray StandIn::untrustedCaPem()
{
    ensureTls();
    return readFile(tlsDir() + "/untrusted/ca.pem");
}

bool StandIn::start(int port, bool untrusted)
{
    // Ends any earlier process and resets the previous error, the manifest cache and the CA
    // choice, so start can be called again on the same object.
    stop();
    m_error.clear();
    m_manifest = QJsonObject();
    m_untrusted = untrusted;
    ensureTls();
    if (m_dataDir.isEmpty()) {
        // An error here means the shared folder could not be made. An empty result without an
        // error leads to the temporary folder below instead.
        m_dataDir = sharedDataDir(&m_error);
        if (!m_error.isEmpty())
            return false;
    }
    if (m_dataDir.isEmpty()) {
        m_tempDir.reset(new QTemporaryDir(QDir::tempPath() + "/fablemoor-standin-XXXXXX"));
        m_dataDir = m_tempDir->path();
    }
    const QString tls = untrusted ? tlsDir() + "/untrusted" : tlsDir();
    if (!untrusted) {
        // Only warns on a mismatch; the start goes on.
        const QByteArray onDisk = readFile(tls + "/ca.pem").trimmed();
        if (onDisk != trustedCaPem().trimmed())
            qWarning("StandIn: %s/ca.pem is not the CA embedded in this build; "
                     "rebuild with tools/build.sh",
                     qPrintable(tls));
    }

    // The stand-in writes its base URL to the ready file (whole, by a
    // rename) once it listens.
    QTemporaryDir readyDir(QDir::tempPath() + "/fablemoor-standin-ready-XXXXXX");
    if (!readyDir.isValid()) {
        m_error = "cannot make a folder for the ready file: " + readyDir.errorString();
        return false;
    }
    const QString readyFile = readyDir.path() + "/url";
    m_process.reset(new QProcess);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONDONTWRITEBYTECODE", "1");
    env.insert("PYTHONUNBUFFERED", "1");
    m_process->setProcessEnvironment(env);
    // Errors go straight to the test's stderr.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // The given port is passed through as is. The port actually used is read back from the ready
    // file below.
    m_process->start("python3",
                     {sourceDir() + "/tools/standin/standin.py", "--port", QString::number(port),
                      "--data", m_dataDir, "--tls-dir", tls, "--ready-file", readyFile,
                      "--exit-on-stdin-eof"});
    if (!m_process->waitForStarted(30000)) {
        m_error = "cannot start python3: " + m_process->errorString();
        m_process.reset();
        return false;
    }

    QDeadlineTimer deadline(startTimeoutMs);
    // Polls about every 50 ms. The wait ends with an error if the process exits or three minutes
    // pass without the file.
    while (!QFileInfo::exists(readyFile)) {
        if (deadline.hasExpired() || m_process->state() != QProcess::Running) {
            m_error = QStringLiteral("the stand-in did not report ready (exit code %1)")
                          .arg(m_process->exitCode());
            qWarning("StandIn: %s", qPrintable(m_error));
            stop();
            return false;
        }
        m_process->waitForFinished(50); // a pause that ends early if it exits
    }
    const QString line = QString::fromUtf8(readFile(readyFile)).trimmed();
    const QRegularExpression ready(QStringLiteral("^https://127\\.0\\.0\\.1:(\\d+)/api/v1$"));
    const QRegularExpressionMatch m = ready.match(line);
    if (!m.hasMatch()) {
        m_error = "unexpected address from the stand-in: " + line;
        qWarning("StandIn: %s", qPrintable(m_error));
        stop();
        return false;
    }
    m_port = m.captured(1).toInt();
    return true;
}

void StandIn::stop()
{
    if (!m_process)
        return;
    // Asks the process to end first and kills it only after 20 s without exit, so stopping can
    // take up to 40 s.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(stopTimeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(stopTimeoutMs);
        }
    }
    m_process.reset();
}

bool StandIn::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString StandIn::origin() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

QString StandIn::otherHostOrigin() const
{
    // Same server and port, but named by host name instead of address, so it counts as a different
    // origin.
    return QStringLiteral("https://localhost:%1").arg(m_port);
}

QString StandIn::baseUrl() const
{
    return origin() + "/api/v1";
}

QString StandIn::dataDir() const
{
    return m_dataDir;
}

QByteArray StandIn::control(const QByteArray &method, const QByteArray &path,
                            const QByteArray &body, int *status) const
{
    if (status)
        *status = 0;
    if (!isRunning())
        return QByteArray();

    QSslSocket socket;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Verifies the peer against the CA of the mode that start chose, so the control channel checks
    // the same certificate the clients see.
    config.setCaCertificates(
        QSslCertificate::fromData(m_untrusted ? untrustedCaPem() : trustedCaPem(), QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket.setSslConfiguration(config);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(m_port));
    if (!socket.waitForEncrypted(controlTimeoutMs)) {
        qWarning("StandIn: control connection failed: %s", qPrintable(socket.errorString()));
        return QByteArray();
    }
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\n";
    request += "Host: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n";
    request += "Connection: close\r\n";
    request += "Content-Type: application/json\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    request += body;
    socket.write(request);

    QByteArray response;
    QDeadlineTimer deadline(controlTimeoutMs);
    // Reads until the server closes, as the request asks with Connection: close, or until the 30 s
    // deadline passes.
    while (!deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break; // closed by the server (Connection: close) or timed out
        response += socket.readAll();
    }
    response += socket.readAll();

    const int headerEnd = response.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return QByteArray();
    // The status is the second space-separated field of the first line: "HTTP/1.1 200 OK" gives
    // 200.
    const QList<QByteArray> statusLine = response.left(response.indexOf("\r\n")).split(' ');
    if (status && statusLine.size() >= 2)
        *status = statusLine.at(1).toInt();
    // The body is returned exactly as received after the blank line.
    return response.mid(headerEnd + 4);
}

bool StandIn::setFaults(const QStringList &modes)
{
    const QByteArray body =
        QJsonDocument(QJsonObject{{"modes", QJsonArray::fromStringList(modes)}}).toJson();
    int status = 0;
    control("POST", "/_control/faults", body, &status);
    if (status != 200)
        qWarning() << "StandIn: fault modes refused:" << modes << "status" << status;
    return status == 200;
}

bool StandIn::setRecordsNameCharacter(bool name)
{
    const QByteArray body = QJsonDocument(QJsonObject{{"characterId", name}}).toJson();
    int status = 0;
    control("POST", "/_control/records", body, &status);
    return status == 200;
}

bool StandIn::setSlowApi(int delayMs)
{
    const QByteArray body = QJsonDocument(QJsonObject{{"apiDelayMs", delayMs}}).toJson();
    int status = 0;
    // Uses the same path as setSlowAudio; only the fields sent differ.
    control("POST", "/_control/slow", body, &status);
    return status == 200;
}

bool StandIn::setSlowAudio(int chunkBytes, int pauseMs)
{
    const QByteArray body =
        QJsonDocument(QJsonObject{{"chunkBytes", chunkBytes}, {"pauseMs", pauseMs}}).toJson();
    int status = 0;
    control("POST", "/_control/slow", body, &status);
    return status == 200;
}

bool StandIn::setRedirectTarget(const QString &to)
{
    const QByteArray body = QJsonDocument(QJsonObject{{"to", to}}).toJson();
    int status = 0;
    control("POST", "/_control/redirect", body, &status);
    return status == 200;
}

QJsonObject StandIn::manifest() const
{
    // An empty object means the manifest was not fetched yet or the fetch failed, so a failure is
    // retried on the next call. start clears the cache.
    if (m_manifest.isEmpty()) {
        int status = 0;
        const QByteArray body = control("GET", "/_control/manifest", QByteArray(), &status);
        if (status == 200)
            m_manifest = QJsonDocument::fromJson(body).object();
    }
    return m_manifest;
}

QString StandIn::audioFile(const QString &characterDir) const
{
    // Reads from the data folder directly, not through the service.
    return m_dataDir + "/audio/" + characterDir + ".SMP";
}

QList<int> StandIn::characterIds(const QString &language) const
{
    QList<int> ids;
    const QJsonArray characters =
        manifest().value("characters").toObject().value(language).toArray();
    for (const QJsonValue &c : characters)
        ids << c.toObject().value("characterId").toInt();
    return ids;
}

QJsonArray StandIn::audioOf(int characterId) const
{
    return manifest().value("audio").toObject().value(QString::number(characterId)).toArray();
}

QMap<QString, QByteArray> StandIn::expectedFiles(const QList<int> &characterIds) const
{
    QMap<QString, QByteArray> out;
    for (int id : characterIds)
        for (const QJsonValue &r : audioOf(id)) {
            const QString dir = r.toObject().value("characterDir").toString();
            // Keyed by file name, so two records with the same folder keep the last one read.
            out.insert(dir + ".SMP", TestFiles::readAll(audioFile(dir)));
        }
    return out;
}

QStringList StandIn::audioRequests() const
{
    QStringList out;
    for (const QJsonValue &r : requests()) {
        const QString path = r.toObject().value("path").toString();
        if (path.startsWith("/audio/"))
            out << path;
    }
    return out;
}

QJsonArray StandIn::requests() const
{
    int status = 0;
    const QByteArray body = control("GET", "/_control/requests", QByteArray(), &status);
    if (status != 200)
        return QJsonArray();
    // A reply that is not a JSON array gives an empty array.
    return QJsonDocument::fromJson(body).array();
}

QStringList StandIn::requestLog() const
{
    QStringList log;
    const QJsonArray all = requests();
    for (const QJsonValue &v : all) {
        const QJsonObject r = v.toObject();
        // Each entry holds the method and target on its first line, one header per line, a blank
        // line, then the body.
        QString entry = r.value("method").toString() + ' ' + r.value("target").toString() + '\n';
        for (const QJsonValue &h : r.value("headerLines").toArray())
            entry += h.toString() + '\n';
        entry += '\n';
        entry += r.value("body").toString();
        log << entry;
    }
    return log;
}

bool StandIn::clearRequestLog()
{
    int status = 0;
    control("DELETE", "/_control/requests", QByteArray(), &status);
    return status == 200;
}
