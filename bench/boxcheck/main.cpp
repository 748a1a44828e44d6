// Benchmark of the check of what is on the box: the program's own
// BoxInventory asks the stand-in for one character's files and checks them
// on a real box. Prints one JSON line per run:
//   {"ms": ..., "state": "all", "files": N, "workerBytes": ..., "gapMs": ...}
//
//   fablemoor_bench_boxcheck --base-url URL --ca PEM --box ROOT --character ID
//
// ms: from the start of the check to its end (the list request, the worker
// pass and the states reaching the grid model); listMs: the part until the
// list has been read and the files are handed to the worker; workerBytes: bytes read by
// every thread but the main one (the worker's file reads, plus the network
// thread's reading of the list); gapMs: the longest gap between two turns
// of the main event loop meanwhile. One request to the stand-in's root page
// comes first, untimed, as the program's connectivity probe does: the TLS
// set-up of a process's first request is not the check's.

#include "GapMonitor.h"
#include "ProcessStats.h"
#include "app/TlsSetup.h"
#include "catalogue/UserActions.h"
#include "app/UserSettings.h"
#include "catalogue/Character.h"
#include "catalogue/CharacterItem.h"
#include "box/BoxInventory.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStorageInfo>
#include <QTimer>
#include <cstdio>

namespace {

QElapsedTimer *checkClock = nullptr;
double listMs = -1;

// The check logs when it hands the files to its worker.
void noteLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (checkClock && listMs < 0 && message.startsWith(QLatin1String("box check:")))
        listMs = checkClock->nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"base-url", "service base URL", "url"},
                       {"ca", "PEM of the CA the stand-in's certificate comes from", "file"},
                       {"box", "root of the mounted box", "dir"},
                       {"character", "characterId whose files the box holds", "id"}});
    parser.process(app);
    QFile ca(parser.value("ca"));
    if (!ca.open(QIODevice::ReadOnly) || TlsSetup::addExtraCaCertificates(ca.readAll()) == 0) {
        std::fprintf(stderr, "boxcheck: no CA in %s\n", qPrintable(parser.value("ca")));
        return 1;
    }

    UserSettings store;
    Character model;
    UserActions actions;
    BoxInventory inventory;
    store.connectController(&actions);
    store.connectController(&inventory);
    actions.setBaseUrl(parser.value("base-url"));
    model.addItem(CharacterItem(1, parser.value("character").toInt(), 0, false, 0, QString(),
                                QString(), QString(), QString(), false));
    inventory.setCharacterModel(&model);
    inventory.setServiceClient(actions.serviceClient());
    const QString root = parser.value("box");
    store.saveUserSetting("language", "en");
    store.saveUserSetting("device_found", "1");
    store.saveUserSetting("device_path", root);
    store.saveUserSetting("available_space",
                          QVariant::fromValue<qint64>(QStorageInfo(root).bytesAvailable()));

    GapMonitor gaps;
    bool succeeded = false;
    QObject::connect(&inventory, &BoxInventory::checked, &app, [&](bool ok) {
        succeeded = ok;
        app.quit();
    });
    QTimer::singleShot(120000, &app, [&app] { app.exit(2); });

    {
        QNetworkAccessManager probe;
        QNetworkReply *reply =
            probe.get(QNetworkRequest(QUrl(parser.value("base-url").section("/api/", 0, 0) + "/")));
        QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
        app.exec();
        delete reply;
    }

    const qint64 othersBefore = ProcessStats::bytesRead() - ProcessStats::bytesReadByThisThread();
    QElapsedTimer clock;
    checkClock = &clock;
    QLoggingCategory::setFilterRules(QStringLiteral("fablemoor.sync.debug=true"));
    qInstallMessageHandler(noteLog);
    QTimer::singleShot(0, &app, [&] {
        gaps.start();
        clock.start();
        inventory.scheduleCheck();
    });
    const int code = app.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    gaps.stop();
    const qint64 othersAfter = ProcessStats::bytesRead() - ProcessStats::bytesReadByThisThread();
    if (code != 0 || !succeeded) {
        std::fprintf(stderr, "boxcheck: the check did not succeed\n");
        return 1;
    }

    QJsonObject out{{"ms", ms},
                    {"listMs", listMs},
                    {"state", model.data(model.index(0, 0), Character::BoxStateRole).toString()},
                    {"workerBytes", double(othersAfter - othersBefore)},
                    {"gapMs", gaps.longestGapMs()},
                    {"gapBusyMs", gaps.longestGapBusyMs()}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}
