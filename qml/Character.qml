import QtQuick 2.4
import QtQuick.Controls 2.3
import QtQuick.Window 2.2
import "."

CharacterForm {
    id: character
    // The page's language, for the confirmation's number format.
    property string language: "en"

    characterBackground.color: button.containsMouse ? Theme.hoverGrey : Theme.white
    focusRing.shown: GridView.isCurrentItem && GridView.view.activeFocus
    // The badge's meaning in the tooltip's words, for assistive technology.
    boxStateText: boxToolTip.text

    function toggle() {
        characterModel.filterItem(model.id)
    }

    function removable() {
        return model.boxState === "all" || model.boxState === "some"
    }

    // The context menu from the keyboard (the menu key, Shift+F10): it
    // opens over the tile with its item current, so Return picks it.
    function offerRemoval(fromKeyboard) {
        if (!removable())
            return false
        boxMenu.returnFocus = Window.activeFocusItem
        if (fromKeyboard) {
            boxMenu.popup(button, 65, 65)
            boxMenu.currentIndex = 0
        } else {
            boxMenu.popup()
        }
        return true
    }

    // Delete: straight to the confirmation, which asks anyway.
    function askRemoval() {
        if (!removable())
            return false
        openConfirmation(Window.activeFocusItem)
        return true
    }

    function openConfirmation(from) {
        removeDialog.characterId = model.characterId
        removeDialog.characterName = model.title
        removeDialog.returnFocus = from
        removeDialog.open()
    }

    // A tile that comes into view is the next to be checked on the box.
    Component.onCompleted: {
        if (typeof boxInventory !== "undefined")
            boxInventory.preferCharacters([model.characterId])
    }

    BoxBadgeToolTip {
        id: boxToolTip
        objectName: "boxBadgeToolTip"
        boxState: model.boxState
        hovered: button.containsMouse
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

    Menu {
        id: boxMenu
        objectName: "boxMenu"
        // Where the focus was before the menu took it.
        property Item returnFocus: null
        property bool confirming: false
        font.family: Theme.condensedFont
        font.pixelSize: 16

        onClosed: {
            // Left without a choice: the focus goes back where it was.
            if (!confirming && returnFocus && returnFocus.visible)
                returnFocus.forceActiveFocus()
            confirming = false
            returnFocus = null
        }

        MenuItem {
            id: removeItem
            objectName: "removeMenuItem"
            text: qsTr("Remove from the box")
            // Without these the item is missing from the accessible tree.
            Accessible.role: Accessible.MenuItem
            Accessible.name: text
            onTriggered: {
                boxMenu.confirming = true
                character.openConfirmation(boxMenu.returnFocus)
            }

            FocusRing {
                shown: removeItem.activeFocus || removeItem.highlighted
                inset: 2
            }
        }
    }

    RemoveFromBox {
        id: removeDialog
        objectName: "removeFromBox"
        language: character.language
    }

    Connections {
        target: button
        function onClicked() {
            character.toggle()
        }
    }
}
