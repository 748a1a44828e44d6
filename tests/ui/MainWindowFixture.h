#pragma once

#include "tests/ui/MainWindowHarness.h"

#include <QString>
#include <QStringList>

#include <memory>

// The real main window, loaded afresh for each test of the suites of its
// screens and overlays. open() and close() go in each suite's slots.
class MainWindowFixture
{
protected:
    // The overlays of the canvas, from the bottom up.
    static const QStringList overlayIds;

    void open();
    void close() { h.reset(); }

    QStringList visibleOverlays() const;
    // Calls a root function that shows a layer; the two feedback screens
    // take a title and a message.
    bool showLayer(const QString &function);

    std::unique_ptr<MainWindowHarness> h;
};
