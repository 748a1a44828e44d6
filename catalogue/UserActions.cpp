#include "UserActions.h"

#include "Character.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

UserActions::UserActions(QObject *parent) : QObject(parent) {}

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

// TODO: the catalogue and the synchronisation planning fill these in.
void UserActions::loadCharacters() {}
void UserActions::loadJoker() {}
void UserActions::buildRequest(const QString &, const QString &) {}
QString UserActions::replyCode(const QJsonObject &)
{
    return QStringLiteral("0");
}
void UserActions::afterInternetChecks() {}
void UserActions::loadCharactersCallback(QNetworkReply *) {}
void UserActions::loadJokerCallback(QNetworkReply *) {}
void UserActions::verifySelected() {}
void UserActions::verifySelectedCallback(QNetworkReply *) {}
void UserActions::verifyCompleted() {}
void UserActions::syncCompleted() {}
void UserActions::syncInterrupted() {}
