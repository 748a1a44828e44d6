import QtQuick 2.4
import "."

CharacterForm {
    characterBackground.color: button.containsMouse ? Theme.hoverGrey : Theme.white
    focusRing.shown: GridView.isCurrentItem && GridView.view.activeFocus

    function toggle() {
        characterModel.filterItem(model.id)
    }

    Connections {
        target: button
        function onClicked() {
            toggle()
        }
    }
}
