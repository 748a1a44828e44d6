/*
 * Gives the actions their base URL and model, then joins the recorder and the settings store to
 * the actions' signals. lastProperty reads back the last recorded value.
 */
#include "tests/support/CatalogueRig.h"

CatalogueRig::CatalogueRig(const QString &baseUrl)
{
    actions.setBaseUrl(baseUrl);
    actions.setCharacterModel(&model);
    window.attach(&actions);
    store.connectController(&actions);
}

int CatalogueRig::hideLoaderCount() const
{
    return window.callsNamed(QStringLiteral("hideLoader")).size();
}

QVariant CatalogueRig::lastProperty(const QString &name) const
{
    const auto calls = window.callsNamed(name);
    return calls.isEmpty() ? QVariant() : calls.last().args.value(0);
}
