/*
 * Grabs the window every 20 ms until two grabs in a row match, giving up after 50 tries with the
 * last grab.
 */
#include "tests/ui/FrameGrab.h"

#include <QQuickWindow>
#include <QTest>

QImage FrameGrab::settled(QQuickWindow *window, QImage::Format format)
{
    QImage last = window->grabWindow().convertToFormat(format);
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(20);
        const QImage next = window->grabWindow().convertToFormat(format);
        if (next == last)
            return next;
        last = next;
    }
    return last;
}
