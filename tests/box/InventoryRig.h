#pragma once

#include "app/UserSettings.h"
#include "box/BoxInventory.h"
#include "catalogue/Character.h"
#include "catalogue/UserActions.h"
#include "checks/UsbDeviceFinder.h"
#include "tests/support/BridgeRecorder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class StandIn;
class TestBox;

// The box check joined as the program joins it: the settings store, the
// window's controller (whose service client the check uses), the box search
// and a grid with one tile per character, in Greek, with a recording window.
// It puts the stand-in service's files on a test box as a test plans them.
class InventoryRig
{
public:
    InventoryRig(StandIn &service, const QString &boxRoot, const QList<int> &characterIds);

    InventoryRig(const InventoryRig &) = delete;
    InventoryRig &operator=(const InventoryRig &) = delete;

    // Starts the service, trusted, and lays out the box; the first count
    // characters of the catalogue go to *ids. Returns what failed, or "".
    static QString prepare(StandIn &service, TestBox &box, int count, QList<int> *ids);

    // The bytes with one byte flipped where the digest that checks them
    // looks: inside the fast-digest window of a long file, anywhere in a
    // short one.
    static QByteArray spoilt(QByteArray bytes);

    // Puts on the box what a character's plan says: "all" its files, the
    // "first" only, "none", every file "spoilt", or all but the last
    // "spoilt" ("one spoilt"). False when a file could not be written.
    bool put(int characterId, const QString &plan);

    // Scans for the box, as the program does after each run, and waits for
    // the check that follows: false when none came in time, else its
    // outcome in *succeeded.
    bool check(bool *succeeded);
    // A check that came and succeeded.
    bool check();

    // The badge of each tile, in grid order ("" for none).
    QStringList states() const;
    // The last value the window was given for a property.
    QVariant lastProperty(const QString &name) const;

    UserSettings store;
    Character model;
    UserActions actions;
    UsbDeviceFinder finder;
    BoxInventory inventory;
    BridgeRecorder window;

private:
    StandIn &m_service;
    QString m_root;
};
