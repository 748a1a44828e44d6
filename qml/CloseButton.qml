import QtQuick 2.4
import "."

// The close cross in the top right corner of an overlay's panel.
MouseArea {
    x: 826
    y: 36
    width: 22
    height: 22
    hoverEnabled: true
    cursorShape: Qt.PointingHandCursor
    Accessible.role: Accessible.Button
    // A screen reader presses it as a click does.
    Accessible.onPressAction: clicked(null)
    Accessible.name: qsTr("Close")

    Rectangle {
        id: closeBackground
        anchors.fill: parent
        color: Theme.white

        Image {
            id: closeImage
            Accessible.ignored: true
            width: 22
            height: 22
            sourceSize.width: 22
            sourceSize.height: 22
            source: "images/close.png"
        }
    }

    // Round, as every other ring.
    FocusRing {
        controlRadius: 11
    }
}
