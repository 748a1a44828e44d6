import QtQuick 2.4
import "."

FeedbackForm {
    // "Eject the box", and in its place what came of it.
    property alias ejectButton: ejectButton
    property alias ejectBackground: ejectBackground
    property alias ejectText: ejectText
    property alias ejectStatus: ejectStatus

    title.color: Theme.success
    image.source: "images/good.png"

    // Where "Try again" sits on the error screen: the panel's margin below.
    MouseArea {
        id: ejectButton
        objectName: "successEject"
        x: 319
        y: 528
        width: 240
        height: 40
        visible: false
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        Accessible.role: Accessible.Button
        // A screen reader presses it as a click does.
        Accessible.onPressAction: clicked(null)
        Accessible.name: ejectText.text

        Rectangle {
            id: ejectBackground
            anchors.fill: parent
            radius: 20
            color: Theme.white
            border.color: Theme.blue
            border.width: 1

            Text {
                id: ejectText
                anchors.fill: parent
                color: Theme.darkBlue
                text: qsTr("Eject the box")
                font.bold: true
                font.pixelSize: 20
                font.family: Theme.condensedFont
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        FocusRing {
            controlRadius: 20
        }
    }

    EjectStatus {
        id: ejectStatus
        objectName: "successEjectStatus"
        x: 100
        y: 524
        width: 679
        height: 48
        font.pixelSize: 18
    }
}
