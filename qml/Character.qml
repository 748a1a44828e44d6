import QtQuick 2.4
import QtQuick.Controls 2.3
import "."

CharacterForm {
    characterBackground.color: button.containsMouse ? Theme.hoverGrey : Theme.white
    focusRing.shown: GridView.isCurrentItem && GridView.view.activeFocus

    function toggle() {
        characterModel.filterItem(model.id)
    }

    // A tile that comes into view is the next to be checked on the box.
    Component.onCompleted: {
        if (typeof boxInventory !== "undefined")
            boxInventory.preferCharacters([model.characterId])
    }

    BoxBadgeToolTip {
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
        onClicked: {
            if (model.boxState === "all" || model.boxState === "some")
                boxMenu.popup()
        }
    }

    Menu {
        id: boxMenu
        objectName: "boxMenu"
        font.family: Theme.condensedFont
        font.pixelSize: 16

        MenuItem {
            text: qsTr("Remove from the box")
            onTriggered: {
                removeDialog.characterId = model.characterId
                removeDialog.characterName = model.title
                removeDialog.open()
            }
        }
    }

    RemoveFromBox {
        id: removeDialog
        objectName: "removeFromBox"
    }

    Connections {
        target: button
        function onClicked() {
            toggle()
        }
    }
}
