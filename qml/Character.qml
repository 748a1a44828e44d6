import QtQuick 2.4

CharacterForm {
    Connections {
        target: button
        function onClicked() {
            characterModel.filterItem(model.id)
        }
    }

    Connections {
        target: button
        function onEntered() {
            characterBackground.color = "#f5f5f5"
        }
    }

    Connections {
        target: button
        function onExited() {
            characterBackground.color = "#ffffff"
        }
    }
}
