import QtQuick 2.4

Item {
    width: 1024
    height: 768
    property alias titleText: title.text
    property alias messageText: message.text
    property alias connectButton: connectButton
    property alias connectBackground: connectBackground
    property alias connectText: connectText

    // Keeps clicks and hovering from reaching the page beneath.
    MouseArea {
        id: blocker
        x: 0
        y: 0
        width: 1024
        height: 768
        hoverEnabled: true
    }

    Rectangle {
        id: veil
        x: 0
        y: 0
        width: 1024
        height: 768
        color: "#0a3c5f"
        opacity: 0.8
    }

    Rectangle {
        id: rectangle
        x: 73
        y: 85
        width: 879
        height: 598
        radius: 30
        gradient: Gradient {
            GradientStop {
                position: 0
                color: "#009ccf"
            }
            GradientStop {
                position: 1
                color: "#37bfe9"
            }
        }

        Image {
            id: image
            x: 158
            y: 77
            width: 563
            height: 149
            fillMode: Image.PreserveAspectFit
            source: "images/connect.png"
        }

        Text {
            id: title
            x: 100
            y: 314
            width: 679
            height: 50
            color: "#ffffff"
            text: qsTr("Connect your Fablemoor box")
            font.bold: true
            font.pixelSize: 44
            font.family: orvaScriptPro.name
            horizontalAlignment: Text.AlignHCenter
        }

        // White, unlike the other overlays: their blue would vanish on this
        // blue panel.
        Text {
            id: message
            x: 100
            y: 386
            width: 679
            height: 80
            color: "#ffffff"
            text: qsTr("The application requires internet connection to download stories. Please check your internet connection and connect.")
            font.pixelSize: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        MouseArea {
            id: connectButton
            y: 493
            width: 240
            height: 62
            anchors.horizontalCenter: parent.horizontalCenter
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor

            Rectangle {
                id: connectBackground
                anchors.fill: parent
                radius: 17
                color: "#ffffff"
                border.color: "#009ccf"
                border.width: 1

                Text {
                    id: connectText
                    anchors.fill: parent
                    color: "#009ccf"
                    text: qsTr("Check device")
                    font.pixelSize: 20
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
