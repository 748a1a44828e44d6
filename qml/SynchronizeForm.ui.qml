import QtQuick 2.4

Item {
    width: 1024
    height: 768
    property alias titleText: title.text
    property alias messageText: message.text
    property alias closeButton: closeButton
    property alias syncProgressInner: syncProgressInner
    property alias currentFileProgressInner: currentFileProgressInner
    property alias message: message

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

        AnimatedImage {
            id: image
            x: 370
            y: 112
            width: 138
            height: 138
            fillMode: Image.PreserveAspectFit
            source: "images/loading.gif"
        }

        Text {
            id: title
            x: 100
            y: 324
            width: 679
            height: 50
            color: "#009ccf"
            text: qsTr("Synchronize in progress")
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
            height: 32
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

        Rectangle {
            id: syncProgress
            y: 460
            width: 296
            height: 10
            radius: 8
            color: "#f5f5f5"
            anchors.horizontalCenter: parent.horizontalCenter

            Rectangle {
                id: syncProgressInner
                x: 0
                y: 0
                width: 0
                height: 10
                radius: 8
                color: "#2173be"
            }
        }

        Rectangle {
            id: currentFileProgress
            y: 500
            width: 296
            height: 10
            radius: 8
            color: "#f5f5f5"
            anchors.horizontalCenter: parent.horizontalCenter

            Rectangle {
                id: currentFileProgressInner
                x: 0
                y: 0
                width: 0
                height: 10
                radius: 8
                color: "#2173be"
            }
        }
    }
}
