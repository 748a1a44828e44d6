import QtQuick 2.4

PositiveFeedbackForm {
    outcome.visible: outcome.text !== ""

    onButtonPressed: closeSuccess()
    onAccepted: closeSuccess()
    onCancelled: closeSuccess()

    Connections {
        target: closeButton
        function onClicked() {
            closeSuccess()
        }
    }
}
