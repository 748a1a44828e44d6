import QtQuick 2.4

ConnectDeviceForm {
    Connections {
        target: connectButton
        function onClicked() {
            console.debug("User clicked connect device")
            connectDeviceView.visible = false
            usbDeviceFinder.findBox()
        }
    }

    Connections {
        target: connectButton
        function onEntered() {
            connectBackground.color = "#009ccf"
            connectText.color = "#ffffff"
        }
    }

    Connections {
        target: connectButton
        function onExited() {
            connectBackground.color = "#ffffff"
            connectText.color = "#009ccf"
        }
    }
}
