import QtQuick 2.4

ConnectDeviceForm {
    connectBackground.color: connectButton.containsMouse ? "#009ccf" : "#ffffff"
    connectText.color: connectButton.containsMouse ? "#ffffff" : "#009ccf"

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
