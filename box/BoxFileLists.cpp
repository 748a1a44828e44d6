#include "box/BoxFileLists.h"

#include "box/AudioRecord.h"
#include "box/BoxLogging.h"
#include "catalogue/ServiceClient.h"
#include "catalogue/ServiceReply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVector>

#include <algorithm>

namespace {

// A record refused by the rules of synchronisation is a file that cannot be on
// the box and takes no room: a run would not fetch it either.
BoxFileCheck::File fileOf(const AudioRecord::Entry &entry)
{
    BoxFileCheck::File file;
    if (entry.verdict != AudioRecord::Accepted)
        return file;
    file.path = entry.file.filePath;
    file.fileSize = entry.file.fileSize;
    file.audioMd5 = entry.file.audioMd5;
    file.audioFastMd5 = entry.file.audioFastMd5;
    return file;
}

} // namespace

BoxFileLists::BoxFileLists(QObject *parent) : QObject(parent) { }

void BoxFileLists::setBox(const QString &root, const QString &language)
{
    m_boxRoot = root;
    m_language = language;
}

void BoxFileLists::askAll(const QList<int> &characterIds)
{
    m_askedOrder = characterIds;
    m_askedIds.clear();
    for (int id : characterIds)
        m_askedIds.insert(id);
    m_pendingList = m_client->requestAudioList(characterIds, QString(), m_language)->manager();
    connect(m_pendingList, &QNetworkAccessManager::finished, this,
            &BoxFileLists::audioListReceived);
}

void BoxFileLists::askEach(const QList<int> &characterIds)
{
    m_toAsk.append(characterIds);
    askNext();
}

void BoxFileLists::prefer(const QVariantList &characterIds)
{
    // In the order given, ahead of the others still to ask for.
    QList<int> first;
    for (const QVariant &value : characterIds) {
        const int id = value.toInt();
        if (m_toAsk.removeAll(id) > 0)
            first.append(id);
    }
    m_toAsk = first + m_toAsk;
}

bool BoxFileLists::isBusy() const
{
    return !m_toAsk.isEmpty() || !m_inFlight.isEmpty() || m_pendingList;
}

void BoxFileLists::cancel(bool abortRequests)
{
    m_pendingList = nullptr;
    m_toAsk.clear();
    const QList<InFlight> inFlight = m_inFlight;
    m_inFlight.clear();
    for (const InFlight &request : inFlight) {
        if (request.reply && abortRequests)
            request.reply->abort(); // read and released by characterListReceived()
    }
}

void BoxFileLists::audioListReceived(QNetworkReply *reply)
{
    if (!reply || !m_client)
        return;
    const bool current = m_pendingList && reply->manager() == m_pendingList;
    // Read in any case, which also releases the reply and its manager.
    const ServiceReply answer = m_client->readReply(reply);
    if (!current)
        return;
    m_pendingList = nullptr;
    if (!answer.accepted()) {
        qCInfo(lcBox) << "box check: audio list refused, code" << answer.code;
        emit listsFailed();
        return;
    }

    const QVector<AudioRecord::Entry> entries = AudioRecord::readList(answer.data, m_boxRoot);
    const bool namesCharacters =
        std::any_of(entries.cbegin(), entries.cend(),
                    [](const AudioRecord::Entry &entry) { return entry.namesCharacter; });
    if (!entries.isEmpty() && !namesCharacters) {
        // The service as it is: its records cannot be told apart by
        // character, so each character is asked for on its own.
        qCInfo(lcBox) << "box check: records name no character; asking per character";
        m_perCharacter = true;
        for (int id : qAsConst(m_askedOrder)) {
            if (!m_toAsk.contains(id))
                m_toAsk.append(id);
        }
        askNext();
        return;
    }
    QHash<int, QList<File>> lists;
    for (int id : qAsConst(m_askedIds))
        lists.insert(id, {});
    for (const AudioRecord::Entry &entry : entries) {
        // Without the character it belongs to, a file says nothing about any
        // tile: the whole list is of no use then.
        if (!m_askedIds.contains(entry.characterId)) {
            qCInfo(lcBox) << "box check: a file of no character asked for";
            emit listsFailed();
            return;
        }
        lists[entry.characterId].append(fileOf(entry));
    }
    emit listsReceived(lists);
}

void BoxFileLists::askNext()
{
    while (m_client && m_inFlight.size() < maxRequestsInFlight && !m_toAsk.isEmpty()) {
        const int id = m_toAsk.takeFirst();
        // Behind whatever else the program asks for.
        QNetworkReply *reply =
            m_client->requestAudioList({id}, QString(), m_language, QNetworkRequest::LowPriority);
        m_inFlight.append({reply, id});
        connect(reply->manager(), &QNetworkAccessManager::finished, this,
                &BoxFileLists::characterListReceived);
    }
}

void BoxFileLists::characterListReceived(QNetworkReply *reply)
{
    if (!reply || !m_client)
        return;
    int characterId = 0;
    bool current = false;
    for (int i = 0; i < m_inFlight.size(); ++i) {
        if (m_inFlight.at(i).reply == reply) {
            characterId = m_inFlight.at(i).characterId;
            m_inFlight.removeAt(i);
            current = true;
            break;
        }
    }
    const ServiceReply answer = m_client->readReply(reply);
    if (!current)
        return;
    QList<File> files;
    bool usable = answer.accepted();
    if (usable) {
        const QVector<AudioRecord::Entry> entries = AudioRecord::readList(answer.data, m_boxRoot);
        for (const AudioRecord::Entry &entry : entries) {
            // A record that names another character than the one asked for
            // makes the list doubtful.
            if (entry.namesCharacter && entry.characterId != characterId)
                usable = false;
            files.append(fileOf(entry));
        }
    }
    if (!usable)
        qCInfo(lcBox) << "box check: audio list of character" << characterId << "refused, code"
                      << answer.code;
    // The next requests go out before the answer is handled.
    askNext();
    if (usable)
        emit characterReceived(characterId, files);
    else
        emit characterFailed(characterId);
}
