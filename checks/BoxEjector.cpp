/*
 * Ejects the box through a chain of asynchronous system-bus calls to the storage service. The
 * chain resolves the box's block device to an object, unmounts its file system, reads the block's
 * drive, asks whether that drive can power off, and then powers it off. Each step's watcher hands
 * its reply to the next private method, so the steps run strictly in that order. m_ejecting stays
 * set from the start of a chain to each of its ends, and every end goes through finish(), which
 * publishes ejectState and recomputes boxEjectable from the box, run and removal flags that the
 * public slots keep.
 */
#include "checks/BoxEjector.h"

#include "checks/ChecksLogging.h"
#include "core/SettingKeys.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStorageInfo>

namespace {

const QString service = QStringLiteral("org.freedesktop.UDisks2");
const QString managerPath = QStringLiteral("/org/freedesktop/UDisks2/Manager");
const QString managerInterface = QStringLiteral("org.freedesktop.UDisks2.Manager");
const QString blockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString filesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Unmounting writes back what the driver holds: a slow stick takes a while.
constexpr int unmountTimeoutMs = 120000;

// Builds a Properties.Get call for one property of one object; the caller sends it and receives
// the value wrapped in a variant.
QDBusMessage propertyGet(const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    message << interface << name;
    return message;
}

} // namespace

BoxEjector::BoxEjector(QObject *parent) : WindowController(parent) { }

// QStorageInfo looks the mount point up in the mount table. A box mounted from /dev/sdb1 gives
// "/dev/sdb1", while a file system whose source is not under /dev gives an empty string.
QString BoxEjector::blockDeviceOf(const QString &rootPath)
{
    const QString device = QString::fromLocal8Bit(QStorageInfo(rootPath).device());
    return device.startsWith(QLatin1String("/dev/")) ? device : QString();
}

void BoxEjector::eject()
{
    // A second eject while one is pending, or one with no box, during a run or during a removal,
    // is ignored and leaves ejectState untouched.
    if (m_ejecting || !m_boxThere || m_syncRunning || m_removing)
        return;
    // The query signal returns the store's answer over a direct connection, so root is the path
    // that the box search recorded.
    const QString root = (emit getUserSetting(SettingKeys::devicePath())).toString();
    const QString device = blockDeviceOf(root);
    QDBusConnection bus = QDBusConnection::systemBus();
    // Here m_ejecting is not yet set, so "unavailable" is published with the box still ejectable.
    if (device.isEmpty() || !bus.isConnected()) {
        qCInfo(lcChecks) << "eject: no device or no system bus for" << root;
        finish(QStringLiteral("unavailable"));
        return;
    }
    // Set before finish() so that the boxEjectable it publishes is already false.
    m_ejecting = true;
    finish(QStringLiteral("ejecting"));
    QDBusMessage resolve = QDBusMessage::createMethodCall(service, managerPath, managerInterface,
                                                          QStringLiteral("ResolveDevice"));
    // ResolveDevice takes a device spec keyed by "path" plus an empty options map, and answers
    // with a list of block object paths.
    resolve << QVariantMap{{QStringLiteral("path"), device}} << QVariantMap{};
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(resolve), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // Deferred, because the watcher is still delivering the signal that called this lambda.
        w->deleteLater();
        resolved(*w);
    });
}

void BoxEjector::resolved(QDBusPendingCall call)
{
    QDBusPendingReply<QList<QDBusObjectPath>> reply = call;
    if (reply.isError()) {
        failed(reply.error().name(), reply.error().message());
        return;
    }
    const QList<QDBusObjectPath> blocks = reply.value();
    if (blocks.isEmpty()) {
        qCInfo(lcChecks) << "eject: the storage service does not know the box's device";
        m_ejecting = false;
        finish(QStringLiteral("unavailable"));
        return;
    }
    // Only the first resolved object is unmounted.
    const QString block = blocks.first().path();
    QDBusMessage unmount = QDBusMessage::createMethodCall(service, block, filesystemInterface,
                                                          QStringLiteral("Unmount"));
    unmount << QVariantMap{};
    // The long timeout keeps a slow flush from being reported as a bus timeout.
    auto *watcher = new QDBusPendingCallWatcher(
        QDBusConnection::systemBus().asyncCall(unmount, unmountTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, block](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                unmounted(*w, block);
            });
}

void BoxEjector::unmounted(QDBusPendingCall call, const QString &blockObject)
{
    // This reply carries no value, only a possible error.
    QDBusPendingReply<> reply = call;
    // Already unmounted (by another program) is as good.
    if (reply.isError() && !reply.error().name().endsWith(QLatin1String(".NotMounted"))) {
        // Other errors, such as a busy device, are classified by failed().
        failed(reply.error().name(), reply.error().message());
        return;
    }
    // The block's Drive property is the object path of the drive that holds it.
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(propertyGet(
                                        blockObject, blockInterface, QStringLiteral("Drive"))),
                                    this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        driveKnown(*w);
    });
}

void BoxEjector::driveKnown(QDBusPendingCall call)
{
    QDBusPendingReply<QDBusVariant> reply = call;
    // A failed read gives an empty path, so the chain ends as "done" just as it does for a block
    // with no drive.
    const QString drive =
        reply.isError() ? QString() : reply.value().variant().value<QDBusObjectPath>().path();
    // The file system is unmounted: whatever the drive does, the box can go.
    if (drive.isEmpty() || drive == QLatin1String("/")) {
        m_ejecting = false;
        finish(QStringLiteral("done"));
        return;
    }
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(propertyGet(
                                        drive, driveInterface, QStringLiteral("CanPowerOff"))),
                                    this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, drive](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                canPowerOffKnown(*w, drive);
            });
}

void BoxEjector::canPowerOffKnown(QDBusPendingCall call, const QString &drive)
{
    QDBusPendingReply<QDBusVariant> reply = call;
    // A drive that cannot power off, or whose answer cannot be read, still ends as "done" without
    // a power-off.
    if (reply.isError() || !reply.value().variant().toBool()) {
        m_ejecting = false;
        finish(QStringLiteral("done"));
        return;
    }
    QDBusMessage powerOff =
        QDBusMessage::createMethodCall(service, drive, driveInterface, QStringLiteral("PowerOff"));
    powerOff << QVariantMap{};
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(powerOff), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<> off = *w;
        // A power-off that fails is only logged, because the file system is already unmounted.
        if (off.isError())
            qCInfo(lcChecks) << "eject: the drive stays powered:" << off.error().message();
        m_ejecting = false;
        finish(QStringLiteral("done"));
    });
}

void BoxEjector::failed(const QString &errorName, const QString &message)
{
    m_ejecting = false;
    // No one on the bus answers for the service: a machine without it.
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.NoServer") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
        qCInfo(lcChecks) << "eject: no storage service:" << message;
        finish(QStringLiteral("unavailable"));
        return;
    }
    qCWarning(lcChecks) << "eject:" << errorName << message;
    // A name ending in ".DeviceBusy" means a program holds a file on the box. Every other error is
    // "refused".
    finish(errorName.endsWith(QLatin1String(".DeviceBusy")) ? QStringLiteral("busy")
                                                            : QStringLiteral("refused"));
}

void BoxEjector::finish(const QString &state)
{
    // Stored before the emit so that the slots can tell whether there is an outcome to clear.
    m_state = state;
    emit setProperty(QStringLiteral("ejectState"), state);
    publishEjectable();
}

void BoxEjector::publishEjectable()
{
    // Only true when the box is there and no run, removal or eject is under way.
    emit setProperty(QStringLiteral("boxEjectable"),
                     m_boxThere && !m_syncRunning && !m_removing && !m_ejecting);
}

void BoxEjector::boxFound()
{
    m_boxThere = true;
    // A box plugged in (again) starts with nothing asked of it.
    if (!m_ejecting && !m_state.isEmpty())
        finish(QString());
    publishEjectable();
}

void BoxEjector::boxMissing()
{
    // The last outcome is kept, so a "done" still shows after the box is pulled, until a box is
    // found again or a run starts.
    m_boxThere = false;
    publishEjectable();
}

void BoxEjector::syncStarted()
{
    m_syncRunning = true;
    // A new run: the last eject's outcome no longer holds.
    if (!m_ejecting && !m_state.isEmpty())
        finish(QString());
    publishEjectable();
}

void BoxEjector::syncEnded()
{
    m_syncRunning = false;
    publishEjectable();
}

void BoxEjector::removalStarted()
{
    m_removing = true;
    publishEjectable();
}

void BoxEjector::removalFinished()
{
    m_removing = false;
    publishEjectable();
}
