import QtQuick 2.4
import "."

// One tile. Data comes in through the model's roles and the properties the
// page sets; what the user asks of the tile goes out as signals, and the
// page acts on them.
CharacterForm {
    id: character
    // The page's menu is open for this tile: its ring stays.
    property bool menuOpen: false

    readonly property int characterId: model.characterId
    readonly property string title: model.title || ""
    readonly property string image: characterImage || ""
    readonly property string boxState: model.boxState || ""
    // The pointer rests on the tile, or it has the keyboard focus: the
    // page's tooltip names it.
    readonly property bool pointedAt: button.containsMouse || focusRing.visible

    // The context menu (right click, the menu key, Shift+F10); fromKeyboard
    // opens it over the tile with its item current.
    signal menuRequested(bool fromKeyboard)
    // Delete, or the menu's item: the removal's confirmation.
    signal removalRequested(int characterId)

    characterBackground.color: button.containsMouse ? Theme.hoverGrey : Theme.white
    focusRing.shown: GridView.isCurrentItem && GridView.view.activeFocus
    focusRing.forced: menuOpen
    // The badge's meaning in words, for the tooltip and assistive technology.
    boxStateText: boxState === "all" ? qsTr("All of this character's stories are on the box")
                : boxState === "some" ? qsTr("Some of this character's stories are on the box")
                : boxState === "none" ? qsTr("None of this character's stories are on the box")
                : ""

    function toggle() {
        characterModel.filterItem(model.id)
    }

    function removable() {
        return boxState === "all" || boxState === "some"
    }

    function offerRemoval(fromKeyboard) {
        if (!removable())
            return false
        menuRequested(fromKeyboard)
        return true
    }

    function askRemoval() {
        if (!removable())
            return false
        removalRequested(characterId)
        return true
    }

    // A right click on a tile with stories on the box offers to remove them.
    MouseArea {
        x: 0
        y: 0
        width: 130
        height: 130
        acceptedButtons: Qt.RightButton
        onClicked: character.offerRemoval(false)
    }

    Connections {
        target: button
        function onClicked() {
            character.toggle()
        }
    }
}
