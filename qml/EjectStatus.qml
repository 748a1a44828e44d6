import QtQuick 2.4
import "."

// What came of ejecting the box, in words, for the success screen and the
// side panel; nothing while nothing was asked.
Text {
    // "", "ejecting", "done", "busy", "refused" or "unavailable".
    property string state: ""

    color: Theme.darkBlue
    font.bold: true
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.WordWrap
    visible: text !== ""
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    text: state === "ejecting" ? qsTr("Ejecting the box...")
        : state === "done" ? qsTr("You can unplug the box now")
        : state === "busy" ? qsTr("Another program is using the box. Close it, then try again.")
        : state === "refused" ? qsTr("The computer did not let the box be ejected.")
        : state === "unavailable" ? qsTr("Your stories are saved. You can unplug the box.")
        : ""
}
