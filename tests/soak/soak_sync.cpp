// One synchronisation of every character of the catalogue onto the box that
// the system's volumes show, with the program's own wiring but without a
// window. tools/soak.sh starts it over and over and kills it at random
// moments.
//   soak_sync <service base URL> <extra CA PEM file> [custom code]
// Prints the closing message and exits 0 when the run ended with success.

#include "app/AppWiring.h"
#include "app/TlsSetup.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: soak_sync <base URL> <CA PEM>\n");
        return 2;
    }
    QFile ca(QString::fromLocal8Bit(argv[2]));
    if (ca.open(QIODevice::ReadOnly))
        TlsSetup::addExtraCaCertificates(ca.readAll());

    AppWiring::Options options;
    options.serviceBaseUrl = QString::fromLocal8Bit(argv[1]);
    AppWiring wiring(options);
    if (!wiring.failedConnections().isEmpty())
        return 3;
    // The run asks the service in English.
    wiring.settings.saveUserSetting(QStringLiteral("language"), QStringLiteral("en"));
    Character &model = wiring.characterModel;
    UsbDeviceFinder &finder = wiring.usbDeviceFinder;
    UserActions &actions = wiring.userActions;
    if (argc > 3)
        actions.updateJokerCode(QString::fromLocal8Bit(argv[3]));

    int exitCode = 1;
    bool started = false;
    // The window's part: the catalogue's end starts the run, and the closing
    // message ends the program.
    QObject::connect(&actions, &UserActions::callFunction, &app, [&](const QString &name) {
        if (name == QLatin1String("hideLoader") && !started && model.rowCount() > 0) {
            started = true;
            model.filterAllElements();
            actions.verifySelected();
        } else if (name == QLatin1String("connectDeviceFeedback")) {
            std::printf("outcome: connect the box\n");
            QCoreApplication::exit(1);
        }
    });
    QObject::connect(&finder, &UsbDeviceFinder::callFunction, &app, [&](const QString &name) {
        if (name == QLatin1String("connectDeviceFeedback")) {
            std::printf("outcome: connect the box\n");
            QCoreApplication::exit(1);
        }
    });
    QObject::connect(&actions, &UserActions::callFunctionWithTwoParams, &app,
                     [&](const QString &name, const QVariant &title, const QVariant &message) {
                         if (name != QLatin1String("success") && name != QLatin1String("error"))
                             return;
                         std::printf("outcome: %s: %s | %s\n", qPrintable(name),
                                     qPrintable(title.toString()), qPrintable(message.toString()));
                         exitCode = name == QLatin1String("success") ? 0 : 1;
                         QTimer::singleShot(0, &app, [] { QCoreApplication::exit(); });
                     });
    actions.loadCharacters();
    const int loop = QCoreApplication::exec();
    wiring.waitForThreads();
    std::fflush(stdout);
    return loop != 0 ? loop : exitCode;
}
