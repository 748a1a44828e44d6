import QtQuick 2.4

NegativeFeedbackForm {
    onButtonPressed: closeError()
    onAccepted: closeError()
    onCancelled: closeError()

    Connections {
        target: closeButton
        function onClicked() {
            closeError()
        }
    }
}
