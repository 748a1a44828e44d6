import QtQuick 2.4

Item {
    width: 1024
    height: 768
    property alias titleText: title.text
    property alias messageText: message.text
    property alias retryButton: retryButton
    property alias retryBackground: retryBackground
    property alias retryText: retryText

    // No click-blocking layer: the page beneath stays reachable.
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
        color: "#ffffff"

        Image {
            id: image
            x: 370
            y: 112
            width: 138
            height: 138
            fillMode: Image.PreserveAspectFit
            source: "images/bad.png"
        }

        Text {
            id: title
            x: 100
            y: 324
            width: 679
            height: 50
            color: "#ff0000"
            text: qsTr("Internet connection error")
            font.bold: true
            font.pixelSize: 44
            font.family: orvaScriptPro.name
            horizontalAlignment: Text.AlignHCenter
        }

        Text {
            id: message
            x: 100
            y: 396
            width: 679
            height: 80
            color: "#009ccf"
            text: qsTr("The application requires internet connection to download stories. Please check your internet connection and retry.")
            font.pixelSize: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        MouseArea {
            id: retryButton
            x: 356
            y: 493
            width: 166
            height: 62
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor

            Rectangle {
                id: retryBackground
                anchors.fill: parent
                radius: 30
                color: "#ffffff"
                border.color: "#009ccf"
                border.width: 1

                Text {
                    id: retryText
                    anchors.fill: parent
                    color: "#009ccf"
                    text: qsTr("Try again")
                    font.pixelSize: 20
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
