import QtQuick 2.4
import "."

InternetErrorForm {
    retryBackground.color: retryButton.containsMouse ? Theme.blue : Theme.white
    retryText.color: retryButton.containsMouse ? Theme.white : Theme.blue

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
