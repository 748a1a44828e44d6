#pragma once

// Initial window size and position for a screen's available area, following
// the rules of single-precision arithmetic the window was designed with: the
// 80 % products are formed in double and rounded to float, everything else is
// float. The values are not rounded to whole pixels.
struct WindowGeometry
{
    float applicationWidth = 1024.0f;
    float applicationHeight = 768.0f;
    float initialWidth = 0.0f;
    float initialHeight = 0.0f;
    float initialX = 0.0f;
    float initialY = 0.0f;

    static WindowGeometry forAvailableSize(int availableWidth, int availableHeight);
};
