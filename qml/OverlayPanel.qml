import QtQuick 2.4

// The layout that every overlay screen shares: a dark veil over the whole
// canvas and a rounded panel with a title and a message. The items a form
// declares (its picture, buttons and bars) land in the panel, positioned
// relative to it.
Item {
    width: 1024
    height: 768
    property alias titleText: title.text
    property alias messageText: message.text
    // The forms set the panel's fill and where and how the texts sit.
    property alias rectangle: rectangle
    property alias title: title
    property alias message: message
    // Off where the page beneath must stay reachable.
    property bool blocksPage: true
    default property alias content: rectangle.data

    // Keeps clicks and hovering from reaching the page beneath.
    MouseArea {
        id: blocker
        x: 0
        y: 0
        width: 1024
        height: 768
        hoverEnabled: true
        visible: blocksPage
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

        Text {
            id: title
            x: 100
            y: 324
            width: 679
            height: 50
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
            font.pixelSize: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
}
