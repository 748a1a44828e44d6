/*
 * Hands each caller a new PictureNetworkManager with this factory's limits, owned by parent.
 */
#include "catalogue/PictureNetworkFactory.h"

QNetworkAccessManager *PictureNetworkFactory::create(QObject *parent)
{
    return new PictureNetworkManager(m_limits, parent);
}
