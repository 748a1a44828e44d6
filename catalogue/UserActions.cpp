#include "UserActions.h"

#include "AudioFileItem.h"
#include "BoxPath.h"
#include "Character.h"
#include "CharacterItem.h"
#include "Logging.h"
#include "Queue.h"
#include "VerifyQueue.h"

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
    // A number formatted with six significant digits: 200 and 200.0 both give
    // "200"; a string, a missing member or anything else gives "0".
    return QString::number(envelope.value(QLatin1String("code")).toDouble(), 'g', 6);
}

UserActions::ServiceReply UserActions::readReply(QNetworkReply *reply)
{
    ServiceReply out;
    if (!reply)
        return out;

    QNetworkAccessManager *manager = reply->manager();
    if (manager)
        manager->disconnect(this);

    // The transport status is not looked at: a failed request has an empty
    // body and reads as code 0. The text ends at the first NUL byte.
    const QByteArray body = reply->readAll();
    const QString text = QString::fromUtf8(body.constData());
    const QJsonObject envelope = QJsonDocument::fromJson(text.toUtf8()).object();

    bool isInteger = false;
    out.code = replyCode(envelope).toInt(&isInteger, 10);
    if (!isInteger)
        out.code = 0;
    if (out.code == 200) {
        out.result = envelope.value(QLatin1String("result")).toBool();
        if (out.result)
            out.data = envelope.value(QLatin1String("data")).toArray();
    }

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
    m_currentManager->get(m_request);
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
    m_currentManager->get(m_request);
}

void UserActions::loadCharactersCallback(QNetworkReply *reply)
{
    const ServiceReply answer = readReply(reply);
    // A refused reply leaves the grid as it was.
    if (answer.accepted() && m_characterModel) {
        // Replaces the whole grid, and with it the selection, even with no
        // element. Custom characters are not shown in the grid; the array
        // order is kept whatever "order" says.
        m_characterModel->clearItems();
        for (const QJsonValue &element : answer.data) {
            const QJsonObject record = element.toObject();
            if (record.value(QLatin1String("joker")).toBool())
                continue;
            m_characterModel->addItem(CharacterItem(
                record.value(QLatin1String("id")).toInt(),
                record.value(QLatin1String("characterId")).toInt(),
                record.value(QLatin1String("characterUniqueId")).toInt(),
                record.value(QLatin1String("joker")).toBool(),
                record.value(QLatin1String("order")).toInt(),
                record.value(QLatin1String("title")).toString(),
                record.value(QLatin1String("description")).toString(),
                record.value(QLatin1String("characterImage")).toString(),
                record.value(QLatin1String("gridImage")).toString(), false));
        }
    }
    emit callFunction(QStringLiteral("hideLoader"));
}

void UserActions::loadJokerCallback(QNetworkReply *reply)
{
    const ServiceReply answer = readReply(reply);
    // Only ever set, never cleared: the last element wins, and a reply with
    // no element leaves the earlier values.
    if (answer.accepted()) {
        for (const QJsonValue &element : answer.data) {
            const QJsonObject record = element.toObject();
            emit setProperty(QStringLiteral("joker_id"),
                             record.value(QLatin1String("characterId")).toInt());
            emit setProperty(QStringLiteral("joker_title"),
                             record.value(QLatin1String("title")).toString());
            emit setProperty(QStringLiteral("joker_image"),
                             record.value(QLatin1String("characterImage")).toString());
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
    m_syncRunning = false;
    emit syncEnded();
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
    // One run at a time: a run whose screen was closed goes on unseen until
    // its closing message.
    if (m_syncRunning) {
        qCInfo(lcSync) << "synchronisation already running; nothing started";
        return;
    }
    m_syncRunning = true;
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
    m_currentManager->post(m_request, body);
}

void UserActions::verifySelectedCallback(QNetworkReply *reply)
{
    const ServiceReply answer = readReply(reply);
    if (!answer.accepted()) {
        // Refused (also "result" false): say so, whatever the cause.
        qCInfo(lcSync) << "audio list refused, code" << answer.code;
        emit callFunctionWithTwoParams(
            QStringLiteral("error"), text(titleErrorOccurred),
            text(m_jokerCode.isEmpty() ? messageServiceUnreachable : messageVerifyCode));
        emit callFunction(QStringLiteral("syncStop"));
        endSyncRun();
        return;
    }

    // A fresh plan: nothing of an earlier run is checked or fetched again.
    if (m_verifyQueue)
        m_verifyQueue->clear();
    m_refusedFiles = 0;
    const QString devicePath = emit getUserSetting(QStringLiteral("device_path")).toString();
    // A box found elsewhere since the run started is not the box of this run.
    const QString root = devicePath == m_syncBoxRoot ? m_syncBoxRoot : QString();
    for (const QJsonValue &element : answer.data) {
        const QJsonObject record = element.toObject();
        const QString characterDir = record.value(QLatin1String("characterDir")).toString();
        // Only locations that stay inside the box become files.
        const QString filePath = BoxPath::filePath(root, characterDir);
        if (filePath.isEmpty()) {
            ++m_refusedFiles;
            qCInfo(lcSync) << "location refused:" << characterDir;
            continue;
        }
        if (m_verifyQueue)
            m_verifyQueue->append(AudioFileItem(
                filePath, record.value(QLatin1String("fileSize")).toInt(),
                record.value(QLatin1String("id")).toInt(),
                record.value(QLatin1String("audioUrl")).toString(),
                record.value(QLatin1String("audioMd5")).toString(),
                record.value(QLatin1String("audioFastMd5")).toString()));
    }
    emit setProperty(QStringLiteral("verifyInProgress"), true);
    emit verifyThreadStart();
    emit callFunctionWithParam(QStringLiteral("updateProgressBar"), 0);
}

void UserActions::verifyCompleted()
{
    emit callFunctionWithParam(QStringLiteral("setSyncText"), text(textDownloading));
    if (m_verifyQueue && m_syncQueue && m_verifyQueue->hasChanges()) {
        emit callFunctionWithParam(QStringLiteral("updateProgressBar"), 0);
        m_syncQueue->clear();
        m_verifyQueue->fillQueue(m_syncQueue);
        if (!m_syncQueue->isEmpty()) {
            // Nothing is fetched when the files cannot fit on the box.
            const QStorageInfo volume(m_syncBoxRoot);
            const qint64 needed = m_verifyQueue->spaceNeeded();
            if (volume.isValid() && volume.isReady() && volume.bytesAvailable() < needed) {
                qCInfo(lcSync) << "not enough space:" << needed << "bytes needed,"
                               << volume.bytesAvailable() << "free";
                m_syncQueue->clear();
                emit callFunctionWithTwoParams(QStringLiteral("error"), text(titleNoRoom),
                                               text(messageNoRoom));
                emit callFunction(QStringLiteral("syncStop"));
                endSyncRun();
                return;
            }
            m_syncQueue->resetInterruption();
            emit processQueue();
            return;
        }
    }
    // Nothing to fetch.
    showSyncOutcome(m_refusedFiles, false);
    endSyncRun();
}

void UserActions::syncCompleted()
{
    const int failed = m_syncQueue ? m_syncQueue->failedCount() : 0;
    if (m_syncQueue)
        m_syncQueue->clear();
    endSyncRun();
    showSyncOutcome(failed + m_refusedFiles, true);
}

void UserActions::syncInterrupted()
{
    if (m_syncQueue)
        m_syncQueue->clear();
    endSyncRun();
    emit callFunction(QStringLiteral("syncStop"));
    emit callFunctionWithTwoParams(QStringLiteral("error"), text(titleError),
                                   text(messageInterrupted));
}
