import QtQuick 2.4

CharacterForm {
    characterBackground.color: button.containsMouse ? "#f5f5f5" : "#ffffff"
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
