#include "tests/ui/MainWindowFixture.h"

#include <QQuickItem>
#include <QtTest>

const QStringList MainWindowFixture::overlayIds = {
    QStringLiteral("loader"),
    QStringLiteral("synchronize"),
    QStringLiteral("positiveFeedback"),
    QStringLiteral("negativeFeedback"),
    QStringLiteral("internetErrorFeedback"),
    QStringLiteral("connectDeviceView"),
};

void MainWindowFixture::open()
{
    h = std::make_unique<MainWindowHarness>();
    QVERIFY(h->load());
}

QStringList MainWindowFixture::visibleOverlays() const
{
    QStringList shown;
    for (const QString &id : overlayIds)
        if (h->itemById(id)->isVisible())
            shown.append(id);
    return shown;
}

bool MainWindowFixture::showLayer(const QString &function)
{
    const QByteArray name = function.toUtf8();
    if (function == "success" || function == "error")
        return h->callRoot(name.constData(), {QStringLiteral("T"), QStringLiteral("M")});
    return h->callRoot(name.constData());
}
