import QtQuick 2.4

Item {
    width: 1024
    height: 768
    property alias titleText: title.text
    property alias messageText: message.text
    property alias closeButton: closeButton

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
            text: qsTr("Text")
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
            text: qsTr("Text")
            font.pixelSize: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        MouseArea {
            id: closeButton
            x: 826
            y: 36
            width: 22
            height: 22
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor

            Rectangle {
                id: closeBackground
                anchors.fill: parent
                color: "#ffffff"

                Image {
                    id: closeImage
                    width: 22
                    height: 22
                    sourceSize.width: 22
                    sourceSize.height: 22
                    source: "images/close.png"
                }
            }
        }
    }
}
