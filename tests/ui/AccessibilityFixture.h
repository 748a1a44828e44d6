#pragma once

#include "tests/ui/MainWindowHarness.h"

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QVariant>
#include <QVector>

#include <memory>

// The real main window on its home page, four tiles with their badges, as
// assistive technology reads it, in English or in Greek. start() and stop()
// go in each suite's slots.
class AccessibilityFixture
{
protected:
    // One node of the accessible tree as a screen reader sees it.
    struct Node
    {
        QAccessible::Role role;
        QString name;
        QString description;
        QAccessible::State state;
        QVariant value; // current, minimum and maximum, where there is one
    };

    // One line per node: role, name, description, checked.
    static QString describe(const QVector<Node> &nodes);

    // Loads the window in "en" or "el" and shows the home page.
    void start(const QString &language);
    void stop();

    // The visible nodes from the root window down, depth first.
    QVector<Node> tree() const;
    // The first visible node of this role and name.
    QAccessibleInterface *find(QAccessible::Role role, const QString &name,
                               QAccessibleInterface *from = nullptr) const;

    // Key presses ("Space", "Right", "Menu", "Delete"), the window's states
    // ("box", "fits", "ejectable", "eject:<state>"), the closing screens
    // ("success", "error", "not-copied") and any other root function.
    void act(const QStringList &steps);

    std::unique_ptr<MainWindowHarness> h;

private:
    static void collect(QAccessibleInterface *iface, QVector<Node> *nodes, int depth);

    QTranslator m_greek;
};
