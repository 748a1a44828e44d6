// The least a Qt program can do to put a list of files on a box, the floor
// under the download queue and writer: one QNetworkAccessManager with Qt's
// defaults fetches the files one after the other (one manager, so its
// connection is kept from file to file), each reply's data is written to its
// file as readyRead brings it, and the box's file system is flushed once at
// the end (syncfs, what sync -f does). Nothing is hashed, checked, retried or
// renamed into place; a file is written where it belongs from its first byte.
//
//   fablemoor_bench_floor --list FILE --box ROOT --probe URL
//       FILE: the harness's list, one file a line, "md5<TAB>url<TAB>path"
//       (the digest is not used). One request to URL first, as the harness
//       makes for the program's connectivity probe, then the timed run:
//       from the first request to the end of the flush.
//
// Prints one JSON line: seconds, files, bytesWritten, cpuSeconds (user and
// system time of the whole process during the timed run), peakKiB.
//
// The build's extra CA is trusted as the harness and the program trust it
// (TlsSetup); certificates are verified as always.

#include "ListFile.h"
#include "ProcessStats.h"
#include "app/TlsSetup.h"
#include "core/BuildConfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QVector>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Item
{
    QUrl url;
    QString path;
};

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "fablemoor_bench_floor: %s\n", qPrintable(message));
    std::exit(1);
}

QVector<Item> readList(const QString &path)
{
    QVector<Item> items;
    for (const QStringList &row : ListFile::read(path, 3, "fablemoor_bench_floor"))
        items.append({QUrl(row[1]), row[2]});
    return items;
}

// Fetches the items one after the other with one manager, writing each
// reply's data to its file as it comes.
class Fetcher
{
public:
    Fetcher(QNetworkAccessManager *manager, const QVector<Item> &items, QEventLoop *done)
        : m_manager(manager), m_items(items), m_done(done)
    { }

    void next()
    {
        if (m_next == m_items.size()) {
            m_done->quit();
            return;
        }
        const Item &item = m_items[m_next++];
        const QString dir = QFileInfo(item.path).path();
        if (dir != m_lastDir) {
            QDir().mkpath(dir);
            m_lastDir = dir;
        }
        m_file.setFileName(item.path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("cannot write %1: %2").arg(item.path, m_file.errorString()));
        QNetworkReply *reply = m_manager->get(QNetworkRequest(item.url));
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply] { write(reply); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            // A failed request would leave nothing to compare; the driver
            // also checks the bytes on the box.
            if (reply->error() != QNetworkReply::NoError)
                fail(QStringLiteral("%1: %2").arg(reply->url().toString(), reply->errorString()));
            write(reply);
            m_file.close();
            reply->deleteLater();
            next();
        });
    }

private:
    void write(QNetworkReply *reply)
    {
        const QByteArray data = reply->readAll();
        if (!data.isEmpty() && m_file.write(data) != data.size())
            fail(
                QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString()));
    }

    QNetworkAccessManager *m_manager;
    const QVector<Item> &m_items;
    QEventLoop *m_done;
    int m_next = 0;
    QFile m_file;
    QString m_lastDir;
};

void syncBox(const QString &root)
{
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0)
        fail(QStringLiteral("cannot flush %1").arg(root));
    ::close(fd);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("list"), QStringLiteral("list of files"), QStringLiteral("file")});
    parser.addOption(
        {QStringLiteral("box"), QStringLiteral("root of the box"), QStringLiteral("dir")});
    parser.addOption(
        {QStringLiteral("probe"), QStringLiteral("URL fetched first"), QStringLiteral("url")});
    parser.process(app);
    for (const char *name : {"list", "box", "probe"}) {
        if (!parser.isSet(QString::fromLatin1(name)))
            fail(QStringLiteral("--list, --box and --probe are needed"));
    }
    const QVector<Item> items = readList(parser.value(QStringLiteral("list")));
    const QString box = parser.value(QStringLiteral("box"));

    TlsSetup::addExtraCaCertificates(QByteArray(BuildConfig::extraCaPem));
    QNetworkAccessManager manager;
    QString tls;
    {
        // The first connection loads the TLS library and the trusted
        // certificates, before the timed run as in the harness.
        QEventLoop loop;
        QNetworkReply *reply =
            manager.get(QNetworkRequest(QUrl(parser.value(QStringLiteral("probe")))));
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (reply->error() != QNetworkReply::NoError)
            fail(QStringLiteral("probe: %1").arg(reply->errorString()));
        // What the connection agreed on, for the driver's table.
        const QSslCipher cipher = reply->sslConfiguration().sessionCipher();
        tls = cipher.protocolString() + QLatin1Char(' ') + cipher.name();
        delete reply;
    }

    QEventLoop loop;
    Fetcher fetcher(&manager, items, &loop);
    QElapsedTimer clock;
    double cpuBefore = 0;
    QTimer::singleShot(0, &loop, [&] {
        cpuBefore = ProcessStats::processorSeconds();
        clock.start();
        fetcher.next();
    });
    loop.exec();
    syncBox(box);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double cpu = ProcessStats::processorSeconds() - cpuBefore;

    qint64 written = 0;
    for (const Item &item : items)
        written += QFileInfo(item.path).size();
    QJsonObject out;
    out[QStringLiteral("seconds")] = seconds;
    out[QStringLiteral("files")] = items.size();
    out[QStringLiteral("bytesWritten")] = double(written);
    out[QStringLiteral("cpuSeconds")] = cpu;
    out[QStringLiteral("peakKiB")] = double(ProcessStats::statusKiB("VmHWM"));
    out[QStringLiteral("tls")] = tls;
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}
