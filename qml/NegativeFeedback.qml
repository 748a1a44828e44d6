import QtQuick 2.4
import "."

NegativeFeedbackForm {
    // Whether "Try again" goes with the message: files of a synchronisation
    // did not reach the box.
    property bool retryOffered: false

    outcome.visible: outcome.text !== ""
    retryButton.visible: retryOffered
    retryBackground.color: retryButton.containsMouse ? Theme.blue : Theme.white
    retryText.color: retryButton.containsMouse ? Theme.white : Theme.blue
    // The close cross keeps the focus first; Tab reaches "Try again".
    focusChain: retryOffered ? [closeButton, retryButton] : []

    // The same selection again: verification skips the files already on the
    // box, so only the missing ones are fetched.
    function retry() {
        closeError()
        userActions.verifySelected()
    }

    function pressFocused() {
        if (retryButton.activeFocus)
            retry()
        else
            closeError()
    }

    onButtonPressed: pressFocused()
    onAccepted: pressFocused()
    onCancelled: closeError()

    Connections {
        target: closeButton
        function onClicked() {
            closeError()
        }
    }

    Connections {
        target: retryButton
        function onClicked() {
            retry()
        }
    }
}
