// The removal of a character's stories, as the box check knows them.

#include "box/BoxInventory.h"

#include "box/BoxLogging.h"
#include "catalogue/Character.h"
#include "core/SettingKeys.h"

#include <QStorageInfo>

#include <algorithm>
#include <utility>

void BoxInventory::setCustomCode(const QString &code)
{
    m_customCode = code;
}

QVariantMap BoxInventory::removalPlan(int characterId) const
{
    // Busy, or without a box root, the plan reports zero files and zero bytes. Bytes go out as a
    // double, which holds every size up to 2^53 exactly.
    QVariantMap out{{QStringLiteral("files"), 0}, {QStringLiteral("bytes"), 0.0}};
    if (m_syncRunning || isRemoving() || m_boxRoot.isEmpty())
        return out;
    const BoxCleaner::Plan plan = BoxRemoval::plan(characterId, m_boxRoot, m_lists, m_files);
    out.insert(QStringLiteral("files"), plan.files.size());
    out.insert(QStringLiteral("bytes"), double(plan.bytes));
    return out;
}

bool BoxInventory::removeCharacter(int characterId)
{
    if (m_syncRunning || isRemoving() || m_boxRoot.isEmpty())
        return false;
    const QList<File> files = m_files.value(characterId);
    // A character with no file found on the box has nothing to remove, so no removal starts.
    if (std::none_of(files.cbegin(), files.cend(), [](const File &file) { return file.onBox; }))
        return false;
    // A check that is due comes first: its lists are the current ones.
    if (m_soon.isActive())
        startCheck();
    // The root is checked again because startCheck() ran in between.
    if (m_boxRoot.isEmpty())
        return false;
    // The character is parked here; when a round is active, requestRemoval() is left to a later
    // call, which picks it up from here.
    m_waitingRemoval = characterId;
    emit removalStarted();
    if (!m_roundActive)
        requestRemoval();
    return true;
}

void BoxInventory::requestRemoval()
{
    BoxRemoval::Request request;
    // Takes the parked character and resets it to 0, so each call hands it on once only.
    request.characterId = std::exchange(m_waitingRemoval, 0);
    request.root = m_boxRoot;
    request.language = m_language;
    request.lists = m_lists;
    request.files = m_files.value(request.characterId);
    request.box = m_checkedBox.value(request.characterId);
    // Collects every grid character other than this one whose list is unknown, each id once; with
    // no model, the list stays empty.
    for (int row = 0; m_model && row < m_model->rowCount(); ++row) {
        const int id = m_model->data(m_model->index(row, 0), Character::CharacterIdRole).toInt();
        if (id != request.characterId && !m_lists.contains(id) && !request.unknownIds.contains(id))
            request.unknownIds.append(id);
    }
    request.codes = m_usedCodes;
    // The custom code is added unless it is empty or already among the used codes.
    if (!m_customCode.isEmpty() && !request.codes.contains(m_customCode))
        request.codes.append(m_customCode);
    cancel();
    m_removal.request(request);
}

void BoxInventory::removalEnded(int characterId, bool succeeded, bool boxGone)
{
    emit removalFinished(characterId, succeeded);
    // When the box went, or a check is owed, a full check replaces the free-space reading and the
    // single-character check.
    if (boxGone || m_checkAfterRemoval) {
        m_checkAfterRemoval = false;
        scheduleCheck();
        return;
    }
    // The room it freed, then what is left of the character.
    const QStorageInfo volume(m_boxRoot);
    if (volume.isValid() && volume.isReady()) {
        m_freeBytes = volume.bytesAvailable();
        emit saveUserSetting(SettingKeys::availableSpace(),
                             QVariant::fromValue<qint64>(m_freeBytes));
        emit setProperty(QStringLiteral("boxFreeSpace"), double(m_freeBytes));
    }
    // Only this character is checked again, to show which of its stories are left.
    scheduleCheckOf({characterId});
}
