import QtQuick 2.4

CharacterForm {
    characterBackground.color: button.containsMouse ? "#f5f5f5" : "#ffffff"

    BoxBadgeToolTip {
        objectName: "boxBadgeToolTip"
        boxState: model.boxState
        hovered: button.containsMouse
    }

    Connections {
        target: button
        function onClicked() {
            characterModel.filterItem(model.id)
        }
    }
}
