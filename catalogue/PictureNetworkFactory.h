#pragma once

#include "catalogue/PictureNetworkManager.h"

#include <QQmlNetworkAccessManagerFactory>

// Gives the window's engine PictureNetworkManagers, on whichever thread
// asks (the picture loader has a thread of its own). Set on the engine
// before anything is loaded, and kept until the engine is gone.
class PictureNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    explicit PictureNetworkFactory(
        const PictureNetworkManager::Limits &limits = PictureNetworkManager::Limits())
        : m_limits(limits)
    { }

    QNetworkAccessManager *create(QObject *parent) override;

private:
    const PictureNetworkManager::Limits m_limits;
};
