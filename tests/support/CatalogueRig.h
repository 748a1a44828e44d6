#pragma once

#include "app/UserSettings.h"
#include "catalogue/Character.h"
#include "catalogue/UserActions.h"
#include "tests/support/BridgeRecorder.h"

#include <QString>
#include <QVariant>

// The catalogue side of the program as the window sees it: the user actions
// with their character model and the stored settings connected, every call
// to the window recorded.
class CatalogueRig
{
public:
    explicit CatalogueRig(const QString &baseUrl);

    // Times the window was told to hide its loading indicator.
    int hideLoaderCount() const;
    // The last value the window was given for a property, or an invalid
    // QVariant when it was given none.
    QVariant lastProperty(const QString &name) const;

    UserSettings store;
    Character model;
    UserActions actions;
    BridgeRecorder window;
};
