import QtQuick 2.4

PositiveFeedbackForm {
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
