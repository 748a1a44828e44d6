#pragma once

#include "box/BoxFileCheck.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

class QNetworkAccessManager;
class QNetworkReply;
class ServiceClient;

// Asks the story service for the files of characters, with the box's paths.
// First one request for all of them, no custom code. When the records of that
// list do not name their character (the service's own records do not), each
// character is asked for on its own from then on: a few requests at a time at
// low priority, in the order asked, preferred ones first.
class BoxFileLists : public QObject
{
    Q_OBJECT
public:
    using File = BoxFileCheck::File;

    explicit BoxFileLists(QObject *parent = nullptr);

    // The client through which the audio list is asked for.
    void setServiceClient(ServiceClient *client) { m_client = client; }
    // The box the paths are built on and the language asked in, for the
    // requests from now on.
    void setBox(const QString &root, const QString &language);

    // Whether each character is asked for on its own.
    bool asksPerCharacter() const { return m_perCharacter; }
    // Asks for the files of all these characters in one request.
    void askAll(const QList<int> &characterIds);
    // Asks for the files of each of these characters on its own.
    void askEach(const QList<int> &characterIds);
    // These characters, in the order given, ahead of the others still to ask
    // for.
    void prefer(const QVariantList &characterIds);
    // Whether an answer is still to come.
    bool isBusy() const;
    // Drops every request; the requests still under way are aborted unless
    // abortRequests is false (the client may be gone).
    void cancel(bool abortRequests = true);

    // Requests of single characters in flight at most.
    static constexpr int maxRequestsInFlight = 2;

signals:
    // The one list, by character (every character asked for, also those
    // without files).
    void listsReceived(const QHash<int, QList<BoxFileCheck::File>> &lists);
    // The one list was refused or named a character not asked for.
    void listsFailed();
    void characterReceived(int characterId, const QList<BoxFileCheck::File> &files);
    void characterFailed(int characterId);

private:
    struct InFlight
    {
        QPointer<QNetworkReply> reply;
        int characterId = 0;
    };
    void audioListReceived(QNetworkReply *reply);
    void characterListReceived(QNetworkReply *reply);
    void askNext();

    ServiceClient *m_client = nullptr;
    QString m_boxRoot;
    QString m_language;
    // Learnt from a list whose records do not name their character.
    bool m_perCharacter = false;
    QPointer<QNetworkAccessManager> m_pendingList;
    // The characters the pending list was asked for, in the order asked.
    QSet<int> m_askedIds;
    QList<int> m_askedOrder;
    QList<int> m_toAsk;
    QList<InFlight> m_inFlight;
};
