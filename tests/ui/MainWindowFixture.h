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
    // The overlays of the canvas, from the bottom up, and the functions
    // that show each (the window makes an overlay when first shown).
    static const QStringList overlayIds;
    static const QStringList overlayShows;

    void open();
    void close() { h.reset(); }

    // The overlays shown; one not made yet counts as hidden.
    QStringList visibleOverlays() const;
    // The overlays the window has made so far.
    QStringList madeOverlays() const;
    // Calls a root function that shows a layer; the two feedback screens
    // take a title and a message.
    bool showLayer(const QString &function);

    std::unique_ptr<MainWindowHarness> h;
};
