#include "catalogue/UserActions.h"

#include "sync/AudioFileItem.h"
#include "catalogue/AudioRecord.h"
#include "catalogue/Character.h"
#include "catalogue/CharacterItem.h"
#include "app/Logging.h"
#include "sync/Queue.h"
#include "sync/VerifyQueue.h"
#include "sync/VerifyThread.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStorageInfo>
#include <QUrl>

UserActions::UserActions(QObject *parent) : QObject(parent) {}

// Managers of requests still under way are children of this object and go
// with it.
UserActions::~UserActions() = default;

void UserActions::setBaseUrl(QString baseUrl)
{
    m_baseUrl = baseUrl;
}

void UserActions::setCharacterModel(Character *model)
{
    m_characterModel = model;
}

void UserActions::setVerifyQueue(VerifyQueue *queue)
{
    m_verifyQueue = queue;
}

void UserActions::setQueue(Queue *queue)
{
    m_syncQueue = queue;
}

void UserActions::setVerifyThread(VerifyThread *thread)
{
    m_verifyThread = thread;
}

void UserActions::updateJokerCode(QString code)
{
    m_jokerCode = code;
}

void UserActions::setTransferTimeout(int milliseconds)
{
    m_transferTimeout = milliseconds;
}

void UserActions::buildRequest(const QString &pathAndQuery, const QString &token)
{
    // One manager per request, so that requests in flight together each reach
    // their own callback. It is parented only so that one still waiting at
    // shutdown is freed; readReply() releases it once its reply is handled.
    m_currentManager = new QNetworkAccessManager(this);

    // Nothing is percent-encoded here: codes go out as they are.
    m_request = QNetworkRequest(QUrl(m_baseUrl + pathAndQuery, QUrl::TolerantMode));
    m_request.setHeader(QNetworkRequest::ContentTypeHeader,
                        QByteArrayLiteral("application/x-www-form-urlencoded"));
    m_request.setTransferTimeout(m_transferTimeout);
    if (!token.isEmpty())
        m_request.setRawHeader(QByteArrayLiteral("Authorization"),
                               QByteArrayLiteral("Bearer ") + token.toLocal8Bit());
}

QString UserActions::replyCode(const QJsonObject &envelope)
{
    return ServiceReply::codeText(envelope);
}

namespace {
const char *const tooLargeProperty = "fablemoorTooLarge";
const char *const languageProperty = "fablemoorLanguage";
} // namespace

QNetworkReply *UserActions::send(const QByteArray &verb, const QByteArray &body)
{
    QNetworkReply *reply = verb == "POST" ? m_currentManager->post(m_request, body)
                                          : m_currentManager->get(m_request);
    // Every value from the service is hostile, its size included: a body
    // that announces or brings more than the cap ends the request at once,
    // so neither an endless body nor a huge one is held in memory.
    auto guard = [reply](qint64 received) {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (received <= ServiceReply::maxBodySize && announced <= ServiceReply::maxBodySize)
            return;
        if (reply->property(tooLargeProperty).toBool())
            return;
        reply->setProperty(tooLargeProperty, true);
        qCInfo(lcCatalogue) << "reply too large, aborted:" << reply->url().toString();
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [guard] { guard(0); });
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [guard](qint64 received, qint64) { guard(received); });
    return reply;
}

ServiceReply UserActions::readReply(QNetworkReply *reply)
{
    ServiceReply out;
    if (!reply)
        return out;

    QNetworkAccessManager *manager = reply->manager();
    if (manager)
        manager->disconnect(this);

    // The transport status is not looked at: a failed request has an empty
    // body and reads as code 0.
    if (reply->property(tooLargeProperty).toBool() || reply->bytesAvailable() > ServiceReply::maxBodySize)
        out.tooLarge = true;
    else
        out = ServiceReply::fromBody(reply->readAll());

    reply->deleteLater();
    // Only managers made by buildRequest() are ours to release; the reply,
    // their child, goes with them.
    if (manager && manager->parent() == this) {
        if (m_currentManager == manager)
            m_currentManager = nullptr;
        manager->deleteLater();
    }
    return out;
}

bool UserActions::isForCurrentLanguage(QNetworkReply *reply)
{
    if (!reply)
        return false;
    const QString language = emit getUserSetting(QStringLiteral("language")).toString();
    const QVariant asked = reply->property(languageProperty);
    return !asked.isValid() || asked.toString() == language;
}

void UserActions::afterInternetChecks()
{
    loadCharacters();
    loadJoker();
    // Runs the box search to its end while both requests are under way.
    emit findDevice();
}

void UserActions::loadCharacters()
{
    emit callFunction(QStringLiteral("showLoader"));
    const QString language = emit getUserSetting(QStringLiteral("language")).toString();
    buildRequest(QStringLiteral("/characters?language_code=") + language, QString());
    connect(m_currentManager, SIGNAL(finished(QNetworkReply*)), this,
            SLOT(loadCharactersCallback(QNetworkReply*)));
    send("GET")->setProperty(languageProperty, language);
}

void UserActions::loadJoker()
{
    emit callFunction(QStringLiteral("showLoader"));
    const QString language = emit getUserSetting(QStringLiteral("language")).toString();
    buildRequest(QStringLiteral("/characters?language_code=") + language
                     + QStringLiteral("&joker=1"),
                 QString());
    connect(m_currentManager, SIGNAL(finished(QNetworkReply*)), this,
            SLOT(loadJokerCallback(QNetworkReply*)));
    send("GET")->setProperty(languageProperty, language);
}

void UserActions::loadCharactersCallback(QNetworkReply *reply)
{
    // A reply asked for in a language no longer selected is dropped: after a
    // quick switch back and forth the older reply may arrive last.
    const bool current = isForCurrentLanguage(reply);
    const ServiceReply answer = readReply(reply);
    if (answer.tooLarge)
        showTooLarge();
    // A refused reply leaves the grid as it was.
    if (current && answer.accepted() && m_characterModel) {
        // Replaces the whole grid, and with it the selection, even with no
        // element. Custom characters are not shown in the grid; the array
        // order is kept whatever "order" says.
        QList<CharacterItem> items;
        items.reserve(answer.data.size());
        for (const QJsonValue &element : answer.data) {
            const QJsonObject record = element.toObject();
            if (record.value(QLatin1String("joker")).toBool())
                continue;
            items.append(CharacterItem::fromRecord(record));
        }
        m_characterModel->setItems(items);
    }
    emit callFunction(QStringLiteral("hideLoader"));
}

void UserActions::loadJokerCallback(QNetworkReply *reply)
{
    const bool current = isForCurrentLanguage(reply);
    const ServiceReply answer = readReply(reply);
    if (answer.tooLarge)
        showTooLarge();
    // Only ever set, never cleared: the last element wins, and a reply with
    // no element leaves the earlier values.
    if (current && answer.accepted()) {
        for (const QJsonValue &element : answer.data) {
            const QJsonObject record = element.toObject();
            emit setProperty(QStringLiteral("joker_id"),
                             record.value(QLatin1String("characterId")).toInt());
            emit setProperty(QStringLiteral("joker_title"),
                             record.value(QLatin1String("title")).toString());
            emit setProperty(QStringLiteral("joker_image"),
                             CharacterItem::imageLocation(
                                 record.value(QLatin1String("characterImage")).toString()));
            emit setProperty(QStringLiteral("joker_loaded"), true);
        }
    }
    emit callFunction(QStringLiteral("hideLoader"));
}

namespace {

// Texts of the synchronisation, shown through the window, which translates
// them in its own context.
const char *const titleSyncComplete = QT_TRANSLATE_NOOP("main", "Synchronization complete");
const char *const messageNothingToDo = QT_TRANSLATE_NOOP("main", "No more operations required");
const char *const messageAllDownloaded = QT_TRANSLATE_NOOP(
    "main", "All files has been downloaded to the device. Disconnect the box from the computer "
            "and Enjoy your listening!");
const char *const titleError = QT_TRANSLATE_NOOP("main", "Error");
const char *const messageInterrupted = QT_TRANSLATE_NOOP("main", "Synchronization interrupted");
const char *const titleErrorOccurred = QT_TRANSLATE_NOOP("main", "An error has occurred");
const char *const messageVerifyCode = QT_TRANSLATE_NOOP("main", "Please verify custom code");
const char *const messageServiceUnreachable = QT_TRANSLATE_NOOP(
    "main", "The story service could not be reached. Please try again later.");
const char *const titleNoRoom = QT_TRANSLATE_NOOP("main", "Not enough space on the box");
const char *const messageNoRoom = QT_TRANSLATE_NOOP(
    "main", "The selected stories do not fit in the free space of the box. Remove some files "
            "from the box or select fewer characters, then try again.");
const char *const textDownloading = QT_TRANSLATE_NOOP("main", "Downloading files...");
const char *const messageTooLarge = QT_TRANSLATE_NOOP(
    "main", "The story service sent more data than expected. Please try again later.");
const char *const messageBoxGone = QT_TRANSLATE_NOOP(
    "main", "The box was removed or replaced during the synchronization. Connect it and try again.");

QVariant text(const char *source)
{
    return QVariant(QString::fromUtf8(source));
}

} // namespace

QByteArray UserActions::formEncoded(const QString &value)
{
    // application/x-www-form-urlencoded: blanks become '+', every byte other
    // than letters, digits and "-._~" is percent-encoded (UTF-8).
    QByteArray out = QUrl::toPercentEncoding(value, QByteArrayLiteral(" "));
    out.replace(' ', '+');
    return out;
}

void UserActions::endSyncRun()
{
    m_syncStage = SyncStage::Idle;
    emit syncEnded();
}

void UserActions::showTooLarge()
{
    emit callFunctionWithTwoParams(QStringLiteral("error"), text(titleErrorOccurred),
                                   text(messageTooLarge));
}

void UserActions::showSyncOutcome(int filesNotCopied, bool stopFirst)
{
    if (stopFirst)
        emit callFunction(QStringLiteral("syncStop"));
    if (filesNotCopied > 0) {
        // The count is part of the text, so it is translated here; the window
        // shows an already translated text unchanged.
        const QString message = QCoreApplication::translate(
            "main", "%n file(s) could not be copied to the box. Please try again.", nullptr,
            filesNotCopied);
        emit callFunctionWithTwoParams(QStringLiteral("error"), text(titleErrorOccurred),
                                       QVariant(message));
    } else {
        emit callFunctionWithTwoParams(QStringLiteral("success"), text(titleSyncComplete),
                                       text(stopFirst ? messageAllDownloaded : messageNothingToDo));
    }
    if (!stopFirst)
        emit callFunction(QStringLiteral("syncStop"));
}

void UserActions::verifySelected()
{
    // One run at a time: a second press while a run goes on starts nothing.
    if (m_syncStage != SyncStage::Idle) {
        qCInfo(lcSync) << "synchronisation already running; nothing started";
        return;
    }
    m_syncStage = SyncStage::Requesting;
    emit syncStarted();

    // The box search shows its own screen when there is no box.
    emit findDevice();
    if (emit getUserSetting(QStringLiteral("device_found")).toString() != QLatin1String("1")) {
        qCInfo(lcSync) << "no box; synchronisation not started";
        endSyncRun();
        return;
    }
    m_syncBoxRoot = emit getUserSetting(QStringLiteral("device_path")).toString();
    if (m_syncQueue)
        m_syncQueue->setBoxRoot(m_syncBoxRoot);

    emit callFunction(QStringLiteral("syncStart"));
    const QString language = emit getUserSetting(QStringLiteral("language")).toString();
    QByteArray body;
    if (m_characterModel) {
        const QList<int> ids = m_characterModel->filteredItemsIds();
        for (int id : ids)
            body += QByteArrayLiteral("&ids[]=") + QByteArray::number(id);
    }
    if (!m_jokerCode.isEmpty())
        body += QByteArrayLiteral("&joker=") + formEncoded(m_jokerCode);

    buildRequest(QStringLiteral("/da/audio?language_code=") + language, QString());
    connect(m_currentManager, SIGNAL(finished(QNetworkReply*)), this,
            SLOT(verifySelectedCallback(QNetworkReply*)));
    m_audioListReply = send("POST", body);
}

void UserActions::verifySelectedCallback(QNetworkReply *reply)
{
    const bool current = reply && reply == m_audioListReply && m_syncStage == SyncStage::Requesting;
    const ServiceReply answer = readReply(reply);
    if (!current)
        return; // the run it belonged to was stopped
    m_audioListReply = nullptr;
    if (!answer.accepted()) {
        // Refused (also "result" false): say so, whatever the cause.
        qCInfo(lcSync) << "audio list refused, code" << answer.code;
        emit callFunctionWithTwoParams(
            QStringLiteral("error"), text(titleErrorOccurred),
            text(answer.tooLarge ? messageTooLarge
                                 : m_jokerCode.isEmpty() ? messageServiceUnreachable
                                                         : messageVerifyCode));
        emit callFunction(QStringLiteral("syncStop"));
        endSyncRun();
        return;
    }

    // A pass of a stopped run may still be returning; the plan is replaced
    // only once it has.
    if (m_verifyThread)
        m_verifyThread->wait();
    // A fresh plan: nothing of an earlier run is checked or fetched again.
    if (m_verifyQueue)
        m_verifyQueue->clear();
    m_refusedFiles = 0;
    const QString devicePath = emit getUserSetting(QStringLiteral("device_path")).toString();
    // A box found elsewhere since the run started is not the box of this run.
    const QString root = devicePath == m_syncBoxRoot ? m_syncBoxRoot : QString();
    for (const QJsonValue &element : answer.data) {
        AudioFileItem item;
        const AudioRecord::Verdict verdict = AudioRecord::plan(element.toObject(), root, &item);
        if (verdict != AudioRecord::Accepted) {
            // Counted as not copied; the run goes on with the others.
            ++m_refusedFiles;
            qCInfo(lcSync) << "record refused (" << int(verdict) << "):"
                           << element.toObject().value(QLatin1String("characterDir")).toString();
            continue;
        }
        if (m_verifyQueue && !m_verifyQueue->append(item))
            ++m_refusedFiles; // names a file of the plan in other case
    }
    m_syncStage = SyncStage::Verifying;
    ++m_passesPending;
    emit setProperty(QStringLiteral("verifyInProgress"), true);
    emit verifyThreadStart();
    emit callFunctionWithParam(QStringLiteral("updateProgressBar"), 0);
}

void UserActions::verifyCompleted()
{
    if (m_passesPending > 0)
        --m_passesPending;
    // The end of a pass whose run was stopped: nothing more to do for it.
    if (m_passesPending > 0 || m_syncStage != SyncStage::Verifying)
        return;

    emit callFunctionWithParam(QStringLiteral("setSyncText"), text(textDownloading));
    if (m_verifyQueue && m_syncQueue && m_verifyQueue->hasChanges()) {
        emit callFunctionWithParam(QStringLiteral("updateProgressBar"), 0);
        m_syncQueue->clear();
        m_verifyQueue->fillQueue(m_syncQueue);
        if (!m_syncQueue->isEmpty()) {
            // The box may have gone while its files were checked: then its
            // free space cannot be known and nothing is fetched. The box
            // search shows the connect screen itself.
            emit findDevice();
            const bool found =
                emit getUserSetting(QStringLiteral("device_found")).toString() == QLatin1String("1");
            const QStorageInfo volume(m_syncBoxRoot);
            if (!found
                || emit getUserSetting(QStringLiteral("device_path")).toString() != m_syncBoxRoot
                || !volume.isValid() || !volume.isReady()) {
                qCInfo(lcSync) << "box gone during verification";
                m_syncQueue->clear();
                if (found) {
                    emit callFunction(QStringLiteral("connectDeviceFeedback"));
                    emit callFunction(QStringLiteral("syncStop"));
                }
                endSyncRun();
                return;
            }
            // Nothing is fetched when the files cannot fit on the box.
            const qint64 needed = m_verifyQueue->spaceNeeded();
            if (volume.bytesAvailable() < needed) {
                qCInfo(lcSync) << "not enough space:" << needed << "bytes needed,"
                               << volume.bytesAvailable() << "free";
                m_syncQueue->clear();
                emit callFunctionWithTwoParams(QStringLiteral("error"), text(titleNoRoom),
                                               text(messageNoRoom));
                emit callFunction(QStringLiteral("syncStop"));
                endSyncRun();
                return;
            }
            m_syncStage = SyncStage::Downloading;
            m_syncQueue->resetInterruption();
            emit processQueue();
            return;
        }
    }
    // Nothing to fetch.
    showSyncOutcome(m_refusedFiles, false);
    endSyncRun();
}

void UserActions::interruptSync()
{
    switch (m_syncStage) {
    case SyncStage::Idle:
        return;
    case SyncStage::Downloading:
        // The queue stops at the next data of the download or before the
        // next file, and ends the run with syncInterrupted().
        if (m_syncQueue)
            m_syncQueue->interrupt();
        return;
    case SyncStage::Requesting:
        if (m_audioListReply) {
            QNetworkReply *reply = m_audioListReply;
            m_audioListReply = nullptr;
            reply->abort();
        }
        break;
    case SyncStage::Verifying:
        // The pass ends at the next file; its completion is then ignored.
        if (m_verifyThread)
            m_verifyThread->stopProcess();
        break;
    }
    qCInfo(lcSync) << "synchronisation stopped by the user";
    syncInterrupted();
}

void UserActions::syncCompleted()
{
    if (m_syncStage != SyncStage::Downloading)
        return;
    const int failed = m_syncQueue ? m_syncQueue->failedCount() : 0;
    // A box that went away (or another one in its place) got nothing more.
    const bool boxGone = m_syncQueue && m_syncQueue->boxWentAway();
    if (m_syncQueue)
        m_syncQueue->clear();
    endSyncRun();
    if (boxGone) {
        emit callFunction(QStringLiteral("syncStop"));
        emit callFunctionWithTwoParams(QStringLiteral("error"), text(titleErrorOccurred),
                                       text(messageBoxGone));
        return;
    }
    showSyncOutcome(failed + m_refusedFiles, true);
}

void UserActions::syncInterrupted()
{
    if (m_syncStage == SyncStage::Idle)
        return;
    if (m_syncQueue)
        m_syncQueue->clear();
    endSyncRun();
    emit callFunction(QStringLiteral("syncStop"));
    emit callFunctionWithTwoParams(QStringLiteral("error"), text(titleError),
                                   text(messageInterrupted));
}
