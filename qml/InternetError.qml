import QtQuick 2.4

InternetErrorForm {
    retryBackground.color: retryButton.containsMouse ? "#009ccf" : "#ffffff"
    retryText.color: retryButton.containsMouse ? "#ffffff" : "#009ccf"

    function retry() {
        console.debug("User clicked retry")
        internetErrorFeedback.visible = false
        internetCheck.testInternet()
    }

    onButtonPressed: retry()
    onAccepted: retry()

    Connections {
        target: retryButton
        function onClicked() {
            retry()
        }
    }
}
