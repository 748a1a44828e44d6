#pragma once

#include <QImage>

class QQuickWindow;

// What a window shows, for the display tests that compare its pixels.
namespace FrameGrab {

// The window once drawing has come to rest (images decoded, transitions
// over): two grabs in a row, in this format, that agree. Bounded: gives up
// after a second and returns the last grab.
QImage settled(QQuickWindow *window, QImage::Format format);

} // namespace FrameGrab
