#pragma once

#include "tests/ui/HomePageFixture.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The home page of six tiles without pictures (a full first row of five and
// one on the second), driven from the keyboard alone, for the suites of its
// keys. start() and stop() go in each suite's slots.
class KeyboardFixture : protected HomePageFixture
{
protected:
    static QVector<StandInCharacterModel::Row> sixTiles();
    // The focus ring of a home control or of a tile's button.
    static QQuickItem *ringIn(QQuickItem *item);

    void start() { HomePageFixture::start(sixTiles()); }

    // The home page's control by its exported name ("grid" for the grid),
    // or an overlay's button as "overlay.button".
    QQuickItem *control(const QString &name) const;
    // The home control with the active focus, or "elsewhere".
    QString focusedName() const;
    // Key presses written as "Right", "Space", "Shift+Tab", "Ctrl+A" or a
    // single character to type.
    void press(const QStringList &keys);

    // The first three tiles with all, none and some of their stories on the
    // box, the others not known; the focus on the grid, the log cleared.
    QVector<StandInCharacterModel::Row> withBadges();
};
