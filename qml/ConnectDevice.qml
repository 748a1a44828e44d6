import QtQuick 2.4
import "."

ConnectDeviceForm {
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
