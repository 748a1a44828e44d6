import QtQuick 2.4
import "."

OverlayPanel {
    property alias connectButton: connectButton
    property alias connectBackground: connectBackground
    property alias connectText: connectText
    // After "Eject the box": that it can be unplugged, under the button.
    property alias ejectStatus: ejectStatus

    focusButton: connectButton
    titleText: qsTr("Connect your Fablemoor box")
    messageText: qsTr("The application requires internet connection to download stories. Please check your internet connection and connect.")
    rectangle.gradient: Gradient {
        GradientStop {
            position: 0
            color: Theme.blue
        }
        GradientStop {
            position: 1
            color: Theme.lightBlue
        }
    }
    title.y: 314
    title.color: Theme.white
    message.y: 386
    // White, unlike the other overlays: their blue would vanish on this
    // blue panel.
    message.color: Theme.white

    Image {
        id: image
        Accessible.ignored: true
        x: 158
        y: 77
        width: 563
        height: 149
        fillMode: Image.PreserveAspectFit
        source: "images/connect.png"
    }

    MouseArea {
        id: connectButton
        y: 493
        width: 240
        height: 62
        anchors.horizontalCenter: parent.horizontalCenter
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        Accessible.role: Accessible.Button
        // A screen reader presses it as a click does.
        Accessible.onPressAction: clicked(null)
        Accessible.name: connectText.text

        Rectangle {
            id: connectBackground
            anchors.fill: parent
            radius: 17
            color: Theme.white
            border.color: Theme.blue
            border.width: 1

            Text {
                id: connectText
                anchors.fill: parent
                color: Theme.blue
                text: qsTr("Check device")
                font.pixelSize: 20
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        FocusRing {
            controlRadius: 17
        }
    }

    // Between the message and the button.
    Rectangle {
        id: ejectStatusChip
        x: 199
        y: 452
        width: 481
        height: 34
        radius: 17
        color: Theme.white
        visible: ejectStatus.visible
    }

    EjectStatus {
        id: ejectStatus
        objectName: "connectEjectStatus"
        x: 209
        y: 452
        width: 461
        height: 34
        font.pixelSize: 18
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 11
    }
}
