/*
 * Opens a fresh main window for each test and reports which of its overlays exist or are shown;
 * overlayIds and overlayShows run in parallel, so the show function for an overlay sits at the
 * same index.
 */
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

const QStringList MainWindowFixture::overlayShows = {
    QStringLiteral("showLoader"),    QStringLiteral("syncStart"),
    QStringLiteral("success"),       QStringLiteral("error"),
    QStringLiteral("internetError"), QStringLiteral("connectDeviceFeedback"),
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
        if (QQuickItem *overlay = h->itemById(id); overlay && overlay->isVisible())
            shown.append(id);
    return shown;
}

QStringList MainWindowFixture::madeOverlays() const
{
    QStringList made;
    for (const QString &id : overlayIds)
        if (h->itemById(id))
            made.append(id);
    return made;
}

bool MainWindowFixture::showLayer(const QString &function)
{
    const QByteArray name = function.toUtf8();
    // Only these two functions take arguments; the fixed title "T" and message "M" are enough to
    // show the screen.
    if (function == "success" || function == "error")
        return h->callRoot(name.constData(), {QStringLiteral("T"), QStringLiteral("M")});
    return h->callRoot(name.constData());
}
