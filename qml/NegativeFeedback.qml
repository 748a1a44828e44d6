import QtQuick 2.4

NegativeFeedbackForm {
    Connections {
        target: closeButton
        function onClicked() {
            closeError()
        }
    }
}
