import QtQuick 2.4
import "."

PositiveFeedbackForm {
    id: feedback
    // The window's: whether the box can be ejected now, and what came of
    // ejecting it.
    property bool ejectable: false
    property string ejectState: ""

    // Pressed: the window asks for the box to be ejected.
    signal ejectRequested

    outcome.visible: outcome.text !== ""
    ejectStatus.state: ejectState
    ejectButton.visible: ejectable && ejectState === ""
    ejectBackground.color: ejectButton.containsMouse ? Theme.blue : Theme.white
    ejectText.color: ejectButton.containsMouse ? Theme.white : Theme.darkBlue
    // The close cross keeps the focus first; Tab reaches "Eject the box".
    focusChain: ejectButton.visible ? [closeButton, ejectButton] : []

    function pressFocused() {
        if (ejectButton.activeFocus)
            ejectRequested()
        else
            closeSuccess()
    }

    onButtonPressed: pressFocused()
    onAccepted: pressFocused()
    onCancelled: closeSuccess()

    Connections {
        target: closeButton
        function onClicked() {
            closeSuccess()
        }
    }

    Connections {
        target: ejectButton
        function onClicked() {
            ejectRequested()
        }
        // Pressed from the keyboard, the button gives way to its outcome:
        // the focus stays on the screen, on the close cross.
        function onVisibleChanged() {
            if (feedback.visible && !ejectButton.visible && feedback.ejectState !== "")
                closeButton.forceActiveFocus()
        }
    }
}
