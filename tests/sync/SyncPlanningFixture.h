#pragma once

#include "tests/support/StandIn.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The stand-in service shared by the tests of one planning suite, its
// request log cleared before each test, and the records and lists those
// tests build. startService() goes in initTestCase(), clearService() in
// init().
class SyncPlanningFixture
{
protected:
    void startService();
    void clearService();

    QList<int> characterIds() const { return m_service.characterIds(); }
    QJsonArray audioOf(int characterId) const { return m_service.audioOf(characterId); }
    QJsonArray posts() const;
    QStringList audioRequests() const { return m_service.audioRequests(); }
    QMap<QString, QByteArray> expectedFiles(const QList<int> &ids) const
    {
        return m_service.expectedFiles(ids);
    }

    // A form value as a form decoder reads it.
    static QString formDecoded(QByteArray value);

    static const QByteArray goodMd5;
    static QJsonObject audioRecord(const QString &dir, int size, const QString &url,
                                   const QString &md5, const QString &fastMd5 = QString());
    static QByteArray audioList(const QJsonArray &records);

    StandIn m_service;
    QJsonObject m_manifest;
};
