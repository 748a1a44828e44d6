#pragma once

#include <QSize>
#include <QString>
#include <QVariantMap>

class MainWindowHarness;
class QQuickItem;

// Brings the window to the state a screenshot shows, one step of its script
// at a time, with the longest realistic texts of its language.
class ScreenScript
{
public:
    ScreenScript(MainWindowHarness &h, const QString &language, const QSize &window);

    // The window's states ("box", "box-fits", "box-large", "ejectable",
    // "eject:<state>", "inventory"), the home page ("home"), the pointer and
    // the keys ("hover", "hover-retry", "hover-retry-error", "hover-tile-<n>",
    // "code", "key:<Qt key name>", "scroll", "remove-confirm"), a run and its
    // end ("downloading", "retrying", "copied", "not-copied",
    // "interrupted-line", "success", "success-nothing", "error",
    // "error-code", "error-too-large"), or any other root function. A step
    // that cannot be played fails the test.
    void play(const QString &step);

private:
    // A run's detail with its longest name and thousands of files and
    // megabytes.
    QVariantMap longestDetail() const;

    MainWindowHarness &m_h;
    QString m_language;
    QSize m_window;
    QQuickItem *m_home = nullptr;
};
