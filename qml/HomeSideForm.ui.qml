import QtQuick 2.10
import "."

// The side panel of the home page: the box and computer picture, its
// label, and the room on the box on chips of their own. Texts come from
// HomeForm, where they are translated; the page lays it over itself.
Item {
    property alias sideFreeSpace: side_free_space
    property alias sideRoomNeeded: side_room_needed
    property alias sideFits: side_fits
    property alias sideEject: side_eject
    property alias sideEjectBackground: side_eject_background
    property alias sideEjectStatus: side_eject_status
    property string label

    Rectangle {
        id: side_box
        x: -25
        y: 184
        width: 237
        height: 474
        radius: 25
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Theme.sideTop
            }
            GradientStop {
                position: 0.5
                color: Theme.sideBottom
            }
            GradientStop {
                position: 1.0
                color: Theme.sideBottom
            }
        }
    }

    Image {
        id: side_device_computer
        Accessible.ignored: true
        x: 31
        y: 255
        width: 151
        height: 156
        fillMode: Image.PreserveAspectFit
        source: "images/device-and-computer.png"
    }

    // "Eject the box", between the picture and the label.
    MouseArea {
        id: side_eject
        objectName: "sideEject"
        x: 31
        y: 420
        width: 150
        height: 36
        visible: false
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        Accessible.role: Accessible.Button
        // A screen reader presses it as a click does.
        Accessible.onPressAction: clicked(null)
        Accessible.name: side_eject_text.text

        Rectangle {
            id: side_eject_background
            anchors.fill: parent
            radius: 18
            color: Theme.white

            Text {
                id: side_eject_text
                anchors.fill: parent
                color: Theme.darkBlue
                text: qsTr("Eject the box")
                font.bold: true
                font.pixelSize: 16
                font.family: Theme.condensedFont
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        FocusRing {
            controlRadius: 18
        }
    }

    Text {
        id: side_label
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 30
        y: 470
        width: 152
        height: 60
        color: Theme.white
        text: label
        font.bold: true
        font.pixelSize: 22
        font.family: Theme.scriptFont
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }

    // Room on the box, and what a synchronisation of the selection would
    // still need; Home.qml fills in the texts. Each sits on a chip of its
    // own, so that it reads on the panel's gradient; the missing room as a
    // warning.
    Rectangle {
        id: side_free_space_chip
        x: 20
        y: 566
        width: 172
        height: 26
        radius: 13
        color: "#ffffff"
        visible: side_free_space.visible
    }

    Rectangle {
        id: side_room_needed_chip
        x: 20
        y: 596
        width: 172
        height: 54
        radius: 10
        color: Theme.warningChip
        border.color: Theme.warningBorder
        border.width: 2
        visible: side_room_needed.visible
    }

    // The selection fits: the same place and shape as the warning, in green.
    Rectangle {
        id: side_fits_chip
        x: 20
        y: 596
        width: 172
        height: 54
        radius: 10
        color: Theme.fitsChip
        border.color: Theme.fitsBorder
        border.width: 2
        visible: side_fits.visible
    }

    Text {
        id: side_fits
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 26
        y: 598
        width: 160
        height: 50
        color: Theme.fitsText
        text: ""
        font.bold: true
        font.pixelSize: 15
        font.family: Theme.condensedFont
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 12
        elide: Text.ElideRight
    }

    // What came of ejecting the box, in the place of the room chips below
    // the free space.
    Rectangle {
        id: side_eject_status_chip
        x: 20
        y: 596
        width: 172
        height: 54
        radius: 10
        color: Theme.white
        visible: side_eject_status.visible
    }

    EjectStatus {
        id: side_eject_status
        objectName: "sideEjectStatus"
        x: 26
        y: 598
        width: 160
        height: 50
        font.pixelSize: 14
        font.family: Theme.condensedFont
        maximumLineCount: 3
        fontSizeMode: Text.Fit
        minimumPixelSize: 11
        elide: Text.ElideRight
    }

    Text {
        id: side_free_space
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 20
        y: 566
        width: 172
        height: 26
        color: Theme.darkBlue
        text: ""
        font.bold: true
        font.pixelSize: 18
        font.family: Theme.condensedFont
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    Text {
        id: side_room_needed
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 26
        y: 598
        width: 160
        height: 50
        color: Theme.warningText
        text: ""
        font.bold: true
        font.pixelSize: 16
        font.family: Theme.condensedFont
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
