import QtQuick 2.4
import "."

ConnectDeviceForm {
    // The window's: what came of ejecting the box; only its outcome
    // "done" is told here, as the reason the box is gone.
    property string ejectState: ""

    ejectStatus.state: ejectState === "done" ? ejectState : ""
    connectBackground.color: connectButton.containsMouse ? Theme.blue : Theme.white
    connectText.color: connectButton.containsMouse ? Theme.white : Theme.blue

    function check() {
        console.debug("User clicked connect device")
        connectDeviceView.visible = false
        usbDeviceFinder.findBox()
    }

    onButtonPressed: check()
    onAccepted: check()

    Connections {
        target: connectButton
        function onClicked() {
            check()
        }
    }
}
