/*
 * Reports volumesChanged from one of two sources that start() chooses. On Linux it uses a notifier
 * on the opened mount table. It falls back to a one-second poll timer when the table cannot be
 * opened, and on other systems. A notifier event reports at once and then arms the single-shot
 * settle timer for two more reports. stop() removes every source and stops the repeats, and
 * start() calls it first, so a restart leaves a single source. The mount table path is read only
 * by start().
 */
#include "checks/BoxWatcher.h"

#include "checks/ChecksLogging.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

namespace {
constexpr int pollInterval = 1000;
constexpr int defaultSettleDelay = 500;
} // namespace

BoxWatcher::BoxWatcher(QObject *parent)
    : QObject(parent), m_mountTable(QStringLiteral("/proc/self/mountinfo")),
      m_settle(new QTimer(this)), m_settleDelay(defaultSettleDelay)
{
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, &BoxWatcher::settled);
}

BoxWatcher::~BoxWatcher() = default;

void BoxWatcher::setMountTable(const QString &path)
{
    m_mountTable = path;
}

void BoxWatcher::setSettleDelay(int milliseconds)
{
    m_settleDelay = milliseconds;
}

bool BoxWatcher::watchesMountTable() const
{
    return m_notifier != nullptr;
}

void BoxWatcher::start()
{
    stop();
#ifdef Q_OS_LINUX
    auto *table = new QFile(m_mountTable, this);
    if (table->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_table = table;
        // The kernel reports a changed mount table as an exceptional
        // condition; reading the file is not needed to re-arm it.
        m_notifier = new QSocketNotifier(int(m_table->handle()), QSocketNotifier::Exception, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &BoxWatcher::mountTableChanged);
        qCDebug(lcChecks) << "watching" << m_mountTable;
        return;
    }
    qCDebug(lcChecks) << "cannot watch" << m_mountTable << table->errorString();
    delete table;
#endif
    m_poll = new QTimer(this);
    m_poll->setInterval(pollInterval);
    // Each poll tick reports directly, without the settle repeats.
    connect(m_poll, &QTimer::timeout, this, &BoxWatcher::volumesChanged);
    m_poll->start();
    qCDebug(lcChecks) << "polling the volumes every" << pollInterval << "ms";
}

void BoxWatcher::stop()
{
    // The notifier watches the file's descriptor, so it goes before the file.
    delete m_notifier;
    m_notifier = nullptr;
    delete m_table;
    m_table = nullptr;
    delete m_poll;
    m_poll = nullptr;
    // Stopped so that pending repeats cannot report after the watch has ended.
    m_settle->stop();
}

void BoxWatcher::mountTableChanged()
{
    emit volumesChanged();
    // With the 500 ms default, reports come at 0, 500 and 2000 ms. A new change during that series
    // starts the count over.
    m_repeatsLeft = 2;
    m_settle->start(m_settleDelay);
}

void BoxWatcher::settled()
{
    emit volumesChanged();
    if (--m_repeatsLeft > 0)
        m_settle->start(3 * m_settleDelay);
}
