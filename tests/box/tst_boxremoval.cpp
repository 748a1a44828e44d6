// A removal plans only once every other list is known: a list pending,
// failed or of the custom character protects the files it names, and when
// one still cannot be had nothing goes. On a temporary folder, against the
// stand-in's records without "characterId".

#include "app/TlsSetup.h"
#include "app/UserSettings.h"
#include "box/BoxInventory.h"
#include "catalogue/Character.h"
#include "catalogue/ServiceClient.h"
#include "tests/support/BridgeRecorder.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestFiles.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

class TestBoxRemoval : public QObject
{
    Q_OBJECT

    StandIn m_service;
    ServiceClient m_client;

    static QString onBox(const QJsonValue &record)
    {
        return record.toObject().value("characterDir").toString() + ".SMP";
    }

private slots:
    void initTestCase()
    {
        TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
        m_client.setBaseUrl(m_service.baseUrl());
    }

    // Every other character's list is known before anything goes: on a
    // temporary folder, against records without "characterId", the third
    // character's list also names the first one's first file, and the custom
    // character's its second. The third one's list asked for alone fails
    // (solo-500) during the check.
    void everyListKnownFirst_data()
    {
        QTest::addColumn<QStringList>("faults"); // at the removal
        QTest::addColumn<QString>("code"); // the custom code entered
        QTest::addColumn<bool>("checkDue"); // a check is due as the removal starts
        // The first character's files that stay (-1: all).
        QTest::addColumn<QList<int>>("kept");
        QTest::addColumn<bool>("message");

        const QStringList shared{"shares-story"};
        QTest::newRow("a failed list that fails again: nothing goes")
            << QStringList{"shares-story", "solo-500@203"} << "" << false << QList<int>{-1} << true;
        QTest::newRow("a failed list, answered when asked again")
            << shared << "" << false << QList<int>{0} << false;
        QTest::newRow("a pending list is waited for")
            << QStringList{"shares-story", "slow-api"} << "" << true << QList<int>{0} << false;
        QTest::newRow("the custom character's list, its code entered")
            << shared << "VAD2026" << false << QList<int>{0, 1} << false;
    }

    void everyListKnownFirst()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, code);
        QFETCH(bool, checkDue);
        QFETCH(QList<int>, kept);
        QFETCH(bool, message);

        const QList<int> ids = m_service.characterIds().mid(0, 3);
        QCOMPARE(ids.at(2), 203); // the one that shares
        auto restore = qScopeGuard([this] {
            m_service.setRecordsNameCharacter(true);
            m_service.setFaults({});
            m_service.setSlowApi(10000);
        });
        QVERIFY(m_service.setRecordsNameCharacter(false));
        QVERIFY(m_service.setFaults({"shares-story", "solo-500@203"}));
        QVERIFY(m_service.setSlowApi(1500));
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString root = tmp.path();
        for (int id : ids) {
            for (const QJsonValue &record : m_service.audioOf(id)) {
                const QString dir = record.toObject().value("characterDir").toString();
                QVERIFY(TestFiles::put(root + '/' + dir + ".SMP",
                                       TestFiles::readAll(m_service.audioFile(dir))));
            }
        }
        const QJsonArray records = m_service.audioOf(ids.at(0));

        UserSettings settings;
        Character grid;
        BoxInventory check;
        BridgeRecorder shown;
        settings.connectController(&check);
        shown.attach(&check);
        check.setCharacterModel(&grid);
        check.setServiceClient(&m_client);
        settings.saveUserSetting("language", "el");
        settings.saveUserSetting("device_found", "1");
        settings.saveUserSetting("device_path", root);
        settings.saveUserSetting("available_space", QVariant::fromValue<qint64>(1000000000));
        for (int i = 0; i < ids.size(); ++i)
            grid.addItem(CharacterItem(i + 1, ids.at(i), 0, false, 0, QString(), QString(),
                                       QString(), QString(), false));
        QSignalSpy checked(&check, &BoxInventory::checked);
        check.boxFound();
        QVERIFY(checked.wait(60000));
        QCOMPARE(checked.last().at(0).toBool(), false); // the third one's list failed
        QCOMPARE(grid.data(grid.index(0, 0), Character::BoxStateRole).toString(),
                 QStringLiteral("all"));

        QVERIFY(m_service.setFaults(faults));
        if (checkDue)
            check.scheduleCheck();
        check.setCustomCode(code);
        QSignalSpy finished(&check, &BoxInventory::removalFinished);
        QVERIFY(check.removeCharacter(ids.at(0)));
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.last().at(1).toBool(), !message);

        for (int i = 0; i < records.size(); ++i) {
            const QString path = root + '/' + onBox(records.at(i));
            QVERIFY2(QFileInfo::exists(path) == (kept.contains(i) || kept.contains(-1)),
                     qPrintable(path));
        }
        for (int id : ids.mid(1)) {
            for (const QJsonValue &record : m_service.audioOf(id))
                QVERIFY(QFileInfo::exists(root + '/' + onBox(record)));
        }
        const QList<BridgeRecorder::Call> errors = shown.callsNamed("error");
        QCOMPARE(errors.size(), message ? 1 : 0);
        if (message)
            QCOMPARE(errors.at(0).args.value(1).toString(),
                     QStringLiteral("The program could not check which stories the other "
                                    "characters need, so nothing was removed. Please try "
                                    "again."));
    }
};

QTEST_GUILESS_MAIN(TestBoxRemoval)
#include "tst_boxremoval.moc"
