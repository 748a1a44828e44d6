import QtQuick 2.4

InternetErrorForm {
    Connections {
        target: retryButton
        function onClicked() {
            console.debug("User clicked retry")
            internetErrorFeedback.visible = false
            internetCheck.testInternet()
        }
    }

    Connections {
        target: retryButton
        function onEntered() {
            retryBackground.color = "#009ccf"
            retryText.color = "#ffffff"
        }
    }

    Connections {
        target: retryButton
        function onExited() {
            retryBackground.color = "#ffffff"
            retryText.color = "#009ccf"
        }
    }
}
