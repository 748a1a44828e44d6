/*
 * Counts the network managers below an object, and finds a free local port by listening briefly on
 * port 0.
 */
#include "tests/support/TestNetwork.h"

#include <QNetworkAccessManager>
#include <QTcpServer>

namespace TestNetwork {

int liveManagers(const QObject &owner)
{
    return owner.findChildren<QNetworkAccessManager *>().size();
}

int unusedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

} // namespace TestNetwork
