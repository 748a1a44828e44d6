#include "catalogue/UserActions.h"

#include "catalogue/CatalogueLogging.h"
#include "catalogue/Character.h"
#include "catalogue/CharacterItem.h"
#include "catalogue/ServiceClient.h"
#include "catalogue/ServiceReply.h"
#include "catalogue/SyncPlanning.h"
#include "core/SettingKeys.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

const char *const titleErrorOccurred = QT_TRANSLATE_NOOP("main", "An error has occurred");
const char *const messageTooLarge = QT_TRANSLATE_NOOP(
    "main", "The story service sent more data than expected. Please try again later.");

} // namespace

UserActions::UserActions(QObject *parent)
    : WindowController(parent), m_client(new ServiceClient(this))
{ }

void UserActions::setSyncPlanning(SyncPlanning *planning)
{
    if (m_sync)
        m_sync->disconnect(this);
    m_sync = planning;
    if (!m_sync)
        return;
    m_sync->setCharacterModel(m_characterModel);
    // The run's calls to the window, its reads of the settings and its
    // requests to the other objects are this object's, as the wiring knows
    // them.
    connect(m_sync, &SyncPlanning::setProperty, this, &UserActions::setProperty);
    connect(m_sync, &SyncPlanning::callFunction, this, &UserActions::callFunction);
    connect(m_sync, &SyncPlanning::callFunctionWithParam, this,
            &UserActions::callFunctionWithParam);
    connect(m_sync, &SyncPlanning::callFunctionWithTwoParams, this,
            &UserActions::callFunctionWithTwoParams);
    // Direct: the value read is handed back through the emission.
    connect(m_sync, &SyncPlanning::getUserSetting, this, &UserActions::getUserSetting);
    connect(m_sync, &SyncPlanning::findDevice, this, &UserActions::findDevice);
    connect(m_sync, &SyncPlanning::verifyThreadStart, this, &UserActions::verifyThreadStart);
    connect(m_sync, &SyncPlanning::processQueue, this, &UserActions::processQueue);
    connect(m_sync, &SyncPlanning::syncStarted, this, &UserActions::syncStarted);
    connect(m_sync, &SyncPlanning::syncEnded, this, &UserActions::syncEnded);
    connect(m_sync, &SyncPlanning::detail, this, &UserActions::detail);
}

void UserActions::showTooLarge()
{
    emit callFunctionWithTwoParams(QStringLiteral("error"),
                                   QVariant(QString::fromUtf8(titleErrorOccurred)),
                                   QVariant(QString::fromUtf8(messageTooLarge)));
}

// Managers of requests still under way belong to the client, a child of
// this object, and go with it.
UserActions::~UserActions() = default;

void UserActions::setBaseUrl(QString baseUrl)
{
    m_client->setBaseUrl(baseUrl);
}

void UserActions::setCharacterModel(Character *model)
{
    m_characterModel = model;
    if (m_sync)
        m_sync->setCharacterModel(model);
}

void UserActions::setVerifyQueue(VerifyQueue *queue)
{
    if (m_sync)
        m_sync->setVerifyQueue(queue);
}

void UserActions::setQueue(Queue *queue)
{
    if (m_sync)
        m_sync->setQueue(queue);
}

void UserActions::setVerifyThread(VerifyThread *thread)
{
    if (m_sync)
        m_sync->setVerifyThread(thread);
}

void UserActions::setTransferTimeout(int milliseconds)
{
    m_client->setTransferTimeout(milliseconds);
}

QString UserActions::replyCode(const QJsonObject &envelope)
{
    return ServiceReply::codeText(envelope);
}

void UserActions::updateJokerCode(QString code)
{
    if (m_sync)
        m_sync->setJokerCode(code);
    emit customCodeChanged(code);
}

void UserActions::setBoxBusy(bool busy)
{
    if (m_sync)
        m_sync->setBoxBusy(busy);
}

void UserActions::verifySelected()
{
    if (m_sync)
        m_sync->verifySelected();
}

void UserActions::verifySelectedCallback(QNetworkReply *reply)
{
    if (m_sync)
        m_sync->verifySelectedCallback(reply);
}

void UserActions::verifyCompleted()
{
    if (m_sync)
        m_sync->verifyCompleted();
}

void UserActions::syncCompleted()
{
    if (m_sync)
        m_sync->syncCompleted();
}

void UserActions::syncInterrupted()
{
    if (m_sync)
        m_sync->syncInterrupted();
}

void UserActions::interruptSync()
{
    if (m_sync)
        m_sync->interruptSync();
}

namespace {
// An image location that is not https is dropped from the item; says which.
void logRefusedImages(const QJsonObject &record, const CharacterItem &item)
{
    const QString image = record.value(QLatin1String("characterImage")).toString();
    const QString grid = record.value(QLatin1String("gridImage")).toString();
    if (!image.isEmpty() && item.characterImage.isEmpty())
        qCDebug(lcCatalogue) << "character" << item.id << "image refused:" << image;
    if (!grid.isEmpty() && item.gridImage.isEmpty())
        qCDebug(lcCatalogue) << "character" << item.id << "grid image refused:" << grid;
}
} // namespace

bool UserActions::isForCurrentLanguage(QNetworkReply *reply)
{
    if (!reply)
        return false;
    const QString language = emit getUserSetting(SettingKeys::language()).toString();
    // A reply not asked through the client has no language to hold it to.
    const QString asked = ServiceClient::languageOf(reply);
    return asked.isNull() || asked == language;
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
    const QString language = emit getUserSetting(SettingKeys::language()).toString();
    QNetworkReply *reply = m_client->requestCharacters(language);
    connect(reply->manager(), SIGNAL(finished(QNetworkReply *)), this,
            SLOT(loadCharactersCallback(QNetworkReply *)));
}

void UserActions::loadJoker()
{
    emit callFunction(QStringLiteral("showLoader"));
    const QString language = emit getUserSetting(SettingKeys::language()).toString();
    QNetworkReply *reply = m_client->requestCharacters(language, true);
    connect(reply->manager(), SIGNAL(finished(QNetworkReply *)), this,
            SLOT(loadJokerCallback(QNetworkReply *)));
}

void UserActions::loadCharactersCallback(QNetworkReply *reply)
{
    // A reply asked for in a language no longer selected is dropped: after a
    // quick switch back and forth the older reply may arrive last.
    const bool current = isForCurrentLanguage(reply);
    const ServiceReply answer = m_client->readReply(reply, this);
    if (answer.tooLarge)
        showTooLarge();
    if (!current)
        qCDebug(lcCatalogue) << "catalogue reply of another language dropped";
    else if (!answer.accepted())
        qCDebug(lcCatalogue) << "catalogue refused, code" << answer.code;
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
            logRefusedImages(record, items.last());
        }
        qCDebug(lcCatalogue) << "catalogue:" << items.size() << "characters of"
                             << answer.data.size() << "records";
        m_characterModel->setItems(items);
    }
    emit callFunction(QStringLiteral("hideLoader"));
}

void UserActions::loadJokerCallback(QNetworkReply *reply)
{
    const bool current = isForCurrentLanguage(reply);
    const ServiceReply answer = m_client->readReply(reply, this);
    if (answer.tooLarge)
        showTooLarge();
    if (!current)
        qCDebug(lcCatalogue) << "custom character reply of another language dropped";
    else if (!answer.accepted())
        qCDebug(lcCatalogue) << "custom character refused, code" << answer.code;
    // Only ever set, never cleared: the last element wins, and a reply with
    // no element leaves the earlier values.
    if (current && answer.accepted()) {
        for (const QJsonValue &element : answer.data) {
            const QJsonObject record = element.toObject();
            emit setProperty(QStringLiteral("joker_id"),
                             record.value(QLatin1String("characterId")).toInt());
            emit setProperty(QStringLiteral("joker_title"),
                             record.value(QLatin1String("title")).toString());
            if (m_sync)
                m_sync->setCustomCharacter(record.value(QLatin1String("characterId")).toInt(-1),
                                           record.value(QLatin1String("title")).toString());
            const QString image = record.value(QLatin1String("characterImage")).toString();
            const QString location = CharacterItem::imageLocation(image);
            if (location.isEmpty() && !image.isEmpty())
                qCDebug(lcCatalogue) << "custom character image refused:" << image;
            emit setProperty(QStringLiteral("joker_image"), location);
            emit setProperty(QStringLiteral("joker_loaded"), true);
        }
    }
    emit callFunction(QStringLiteral("hideLoader"));
}
