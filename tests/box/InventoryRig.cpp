#include "tests/box/InventoryRig.h"

#include "app/TlsSetup.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestBox.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

InventoryRig::InventoryRig(StandIn &service, const QString &boxRoot, const QList<int> &characterIds)
    : m_service(service), m_root(boxRoot)
{
    actions.setBaseUrl(service.baseUrl());
    store.connectController(&actions);
    store.connectController(&finder);
    store.connectController(&inventory);
    window.attach(&inventory);
    finder.setDeviceLabel(QStringLiteral("ORVA-BOX"));
    inventory.setCharacterModel(&model);
    inventory.setServiceClient(actions.serviceClient());
    // Without these two connections a search never reaches the inventory, and check() would wait
    // out its timeout.
    QObject::connect(&finder, &UsbDeviceFinder::boxFound, &inventory, &BoxInventory::boxFound);
    QObject::connect(&finder, &UsbDeviceFinder::boxMissing, &inventory, &BoxInventory::boxMissing);
    store.saveUserSetting("language", "el");
    // Row i holds characterIds[i], numbered from 1, so states() lines up with the ids.
    for (int i = 0; i < characterIds.size(); ++i)
        model.addItem(CharacterItem(i + 1, characterIds.at(i), 0, false, 0, QString(), QString(),
                                    QString(), QString(), false));
}

QString InventoryRig::prepare(StandIn &service, TestBox &box, int count, QList<int> *ids)
{
    TlsSetup::addExtraCaCertificates(StandIn::trustedCaPem());
    if (!service.start())
        return service.errorString();
    if (!box.create())
        return box.errorString();
    *ids = service.characterIds().mid(0, count);
    if (ids->size() != count)
        return QStringLiteral("the catalogue has fewer than %1 characters").arg(count);
    return QString();
}

QByteArray InventoryRig::spoilt(QByteArray bytes)
{
    // 300000 lies between 0x40000 (262144) and 0x60000 (393216); a 3000-byte file is flipped at
    // index 1500.
    const int at = bytes.size() >= 0x60000 ? 300000 : bytes.size() / 2;
    bytes[at] = char(bytes[at] ^ 0x5a);
    return bytes;
}

bool InventoryRig::put(int characterId, const QString &plan)
{
    const QJsonArray records = m_service.audioOf(characterId);
    for (int i = 0; i < records.size(); ++i) {
        const QString dir = records.at(i).toObject().value("characterDir").toString();
        QByteArray bytes = TestFiles::readAll(m_service.audioFile(dir));
        const bool last = i == records.size() - 1;
        // "none" writes nothing, and "first" writes only index 0; any other plan, "all" included,
        // writes every file.
        if (plan == "none" || (plan == "first" && i > 0))
            continue;
        if (plan == "spoilt" || (plan == "one spoilt" && last))
            bytes = spoilt(bytes);
        // Replaced whole: the FAT driver cannot truncate a file.
        const QString path = m_root + '/' + dir + ".SMP";
        QFile::remove(path);
        if (!TestFiles::put(path, bytes))
            return false;
    }
    return true;
}

bool InventoryRig::check(bool *succeeded)
{
    // The spy exists before findBox, so a check that is emitted at once is not missed.
    QSignalSpy checked(&inventory, &BoxInventory::checked);
    finder.findBox();
    if (!checked.wait(60000))
        return false;
    *succeeded = checked.last().at(0).toBool();
    return true;
}

bool InventoryRig::check()
{
    bool succeeded = false;
    // succeeded is read only when a check came in time.
    return check(&succeeded) && succeeded;
}

QStringList InventoryRig::states() const
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row, 0), Character::BoxStateRole).toString();
    return out;
}

QVariant InventoryRig::lastProperty(const QString &name) const
{
    const QList<BridgeRecorder::Call> calls = window.callsNamed(name);
    // args.value(0) gives an invalid QVariant when the last call had no arguments.
    return calls.isEmpty() ? QVariant() : calls.last().args.value(0);
}
