/*
 * Runs one round of audio-list requests. ask() sends one request for all the given characters and
 * one per code, each on its own network manager kept in m_pending. received() matches each reply
 * to its request by manager, collects the box paths the accepted lists name, and marks a refused
 * kind unknown. finished() is emitted once nothing is pending, straight from ask() when nothing
 * was sent.
 */
#include "box/RemovalLists.h"

#include "box/AudioRecord.h"
#include "box/BoxLogging.h"
#include "box/BoxPath.h"
#include "catalogue/ServiceClient.h"
#include "catalogue/ServiceReply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

RemovalLists::RemovalLists(QObject *parent) : QObject(parent) { }

void RemovalLists::ask(const QString &root, const QString &language, const QList<int> &characterIds,
                       const QStringList &codes)
{
    cancel();
    m_root = root;
    m_charactersKnown = true;
    m_codesKnown = !codes.isEmpty();
    m_files.clear();
    if (!m_client) {
        // Without a client nothing is asked. The characters count as known only when none were
        // asked for, and codes never count as known.
        m_charactersKnown = characterIds.isEmpty();
        m_codesKnown = false;
    } else {
        if (!characterIds.isEmpty())
            m_pending.append(
                {m_client->requestAudioList(characterIds, QString(), language)->manager(), false});
        for (const QString &code : codes)
            m_pending.append({m_client->requestAudioList({}, code, language)->manager(), true});
        for (const Pending &pending : qAsConst(m_pending))
            connect(pending.manager, &QNetworkAccessManager::finished, this,
                    &RemovalLists::received);
    }
    if (m_pending.isEmpty())
        emit finished(m_charactersKnown, m_codesKnown, m_files);
}

void RemovalLists::cancel()
{
    // Their answers are still read when they come, which releases them.
    m_pending.clear();
}

void RemovalLists::received(QNetworkReply *reply)
{
    if (!reply || !m_client)
        return;
    // The reply is matched to its request by manager; a reply from a cancelled or earlier round
    // finds none and is only read.
    int index = -1;
    for (int i = 0; i < m_pending.size(); ++i) {
        if (m_pending.at(i).manager == reply->manager())
            index = i;
    }
    // Read in any case, which also releases the reply and its manager.
    const ServiceReply answer = m_client->readReply(reply, this);
    if (index < 0)
        return;
    const bool ofCode = m_pending.takeAt(index).ofCode;
    if (answer.accepted()) {
        // Every file named counts, whoever it belongs to and whatever else
        // its record lacks; a location the rules refuse cannot be on the box.
        for (const AudioRecord::Entry &entry : AudioRecord::readList(answer.data, m_root)) {
            BoxFileCheck::File file;
            file.path = BoxPath::filePath(m_root, entry.characterDir);
            if (!file.path.isEmpty())
                m_files.append(file);
        }
    } else {
        qCInfo(lcBox) << "removal:" << (ofCode ? "a custom code's" : "the characters'")
                      << "audio list refused, code" << answer.code;
        (ofCode ? m_codesKnown : m_charactersKnown) = false;
    }
    // The last answer to arrive, of either kind, ends the round.
    if (m_pending.isEmpty())
        emit finished(m_charactersKnown, m_codesKnown, m_files);
}
