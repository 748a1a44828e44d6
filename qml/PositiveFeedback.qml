import QtQuick 2.4

PositiveFeedbackForm {
    Connections {
        target: closeButton
        function onClicked() {
            closeSuccess()
        }
    }
}
