import QtQuick 2.4
import "."

// The keyboard focus of the control it is put in: an outline around it (or
// inside it, with a positive inset) that shows only while the keyboard is
// in use.
Rectangle {
    property bool shown: parent.activeFocus
    property real inset: -4
    property real controlRadius: 0

    anchors.fill: parent
    anchors.margins: inset
    radius: controlRadius > 0 ? controlRadius - inset : 0
    color: "transparent"
    border.color: Theme.blue
    border.width: 2
    visible: shown && Theme.keyboardInUse
}
