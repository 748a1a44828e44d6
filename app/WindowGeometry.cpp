/*
 * Caps the default window at 80 % of the available area and centres it there.
 */
#include "app/WindowGeometry.h"

#include <algorithm>

WindowGeometry WindowGeometry::forAvailableSize(int availableWidth, int availableHeight)
{
    WindowGeometry g;
    const float shareW = static_cast<float>(availableWidth * 0.8);
    const float shareH = static_cast<float>(availableHeight * 0.8);
    g.initialWidth = std::min(g.applicationWidth, shareW);
    g.initialHeight = std::min(g.applicationHeight, shareH);
    // For 1920×1080: shares 1536 and 864, so 1024×768 at (448, 156).
    g.initialX = std::max(0.0f, (static_cast<float>(availableWidth) - g.initialWidth) * 0.5f);
    g.initialY = std::max(0.0f, (static_cast<float>(availableHeight) - g.initialHeight) * 0.5f);
    return g;
}
