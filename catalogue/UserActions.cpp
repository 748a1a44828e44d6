#include "UserActions.h"

#include "Character.h"
#include "CharacterItem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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

// TODO: the synchronisation planning fills these in.
void UserActions::verifySelected() {}
void UserActions::verifySelectedCallback(QNetworkReply *) {}
void UserActions::verifyCompleted() {}
void UserActions::syncCompleted() {}
void UserActions::syncInterrupted() {}
