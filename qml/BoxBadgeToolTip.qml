import QtQuick 2.4
import QtQuick.Controls 2.3
import "."

// Says in words what a tile's on-the-box badge shows, while the pointer rests
// on the tile.
ToolTip {
    // "all", "some", "none", or "" while not known (then nothing is shown).
    property string boxState: ""
    property bool hovered: false

    visible: hovered && boxState !== ""
    delay: 600
    font.family: Theme.condensedFont
    font.pixelSize: 15
    text: boxState === "all" ? qsTr("All of this character's stories are on the box")
        : boxState === "some" ? qsTr("Some of this character's stories are on the box")
        : boxState === "none" ? qsTr("None of this character's stories are on the box")
        : ""
}
