#pragma once

#include "box/BoxFileCheck.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;
class ServiceClient;

// Asks the story service, right before a removal, for the lists the box check
// does not hold: the characters whose own list is missing or failed, in one
// request (a removal needs only what they name together, so records that do
// not name their character will do), and the list of each custom code
// entered. Each is asked once; finished() follows when every answer is in.
class RemovalLists : public QObject
{
    Q_OBJECT
public:
    explicit RemovalLists(QObject *parent = nullptr);

    void setServiceClient(ServiceClient *client) { m_client = client; }
    // Asks for these characters (none: no request) and codes, with the box's
    // paths built on root. An earlier round still under way is dropped.
    void ask(const QString &root, const QString &language, const QList<int> &characterIds,
             const QStringList &codes);
    bool isBusy() const { return !m_pending.isEmpty(); }
    // Drops the round; its answers are read and ignored.
    void cancel();

signals:
    // charactersKnown: the characters' list came (or none was asked for);
    // codesKnown: every code's list came, and at least one code was asked
    // for; files: every file that the lists that came name.
    void finished(bool charactersKnown, bool codesKnown, const QList<BoxFileCheck::File> &files);

private:
    struct Pending
    {
        QPointer<QNetworkAccessManager> manager;
        bool ofCode = false;
    };
    void received(QNetworkReply *reply);

    ServiceClient *m_client = nullptr;
    QString m_root;
    QList<Pending> m_pending;
    bool m_charactersKnown = true;
    bool m_codesKnown = false;
    QList<BoxFileCheck::File> m_files;
};
