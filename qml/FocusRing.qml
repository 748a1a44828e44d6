import QtQuick 2.4
import "."

// The keyboard focus of the control it is put in: a navy outline between
// two white edges around it (or inside it, with a positive inset), with
// rounded corners everywhere. It shows only while the keyboard is in use,
// or always while forced (a tile whose menu is open).
Rectangle {
    property bool shown: parent.activeFocus
    property bool forced: false
    property real inset: -4
    property real controlRadius: 8

    anchors.fill: parent
    anchors.margins: inset
    radius: Math.max(4, controlRadius - inset)
    color: "transparent"
    border.color: Theme.focusEdge
    border.width: 5
    visible: forced || (shown && Theme.keyboardInUse)

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        radius: Math.max(3, parent.radius - 1)
        color: "transparent"
        border.color: Theme.focusCore
        border.width: 3
    }
}
