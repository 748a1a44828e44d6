import QtQuick 2.4
import "."

// One cell of the character grid: the 130-pixel tile and a 23-pixel gap.
Item {
    width: 153
    height: 130
    property alias button: button
    property alias characterBackground: characterBackground
    property alias focusRing: focusRing

    // What the badge means in words (the badge's tooltip says the same).
    property string boxStateText: ""

    MouseArea {
        id: button
        x: 0
        y: 0
        width: 130
        height: 130
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        Accessible.role: Accessible.CheckBox
        // A screen reader presses it as a click does.
        Accessible.onPressAction: clicked(null)
        Accessible.onToggleAction: clicked(null)
        Accessible.name: model.title || ""
        Accessible.description: boxStateText
        Accessible.checkable: true
        Accessible.checked: filtered

        Rectangle {
            id: characterBackground
            x: 0
            y: 0
            width: 130
            height: 130
            radius: 9
            color: Theme.white
        }

        AnimatedImage {
            id: dummyBg
            Accessible.ignored: true
            x: 30
            y: 30
            width: 70
            height: 70
            fillMode: Image.PreserveAspectFit
            source: "images/loading.gif"
            visible: image.status === Image.Loading
        }

        // Shown instead of a picture that has no location or failed to load.
        Image {
            id: placeholder
            Accessible.ignored: true
            x: 20
            y: 20
            width: 90
            height: 90
            fillMode: Image.PreserveAspectFit
            source: "images/loading.png"
            visible: image.status === Image.Null || image.status === Image.Error
        }

        Image {
            id: image
            Accessible.ignored: true
            x: 20
            y: 20
            width: 90
            height: 90
            fillMode: Image.PreserveAspectFit
            sourceSize.width: 90
            sourceSize.height: 90
            source: characterImage
        }

        // How much of the character is on the box: all, some or none of its
        // files; nothing while that is not known.
        Image {
            id: boxBadge
            Accessible.ignored: true
            x: 102
            y: 8
            width: 20
            height: 20
            visible: boxState !== ""
            source: boxState === "" ? "" : "images/on-box-" + boxState + ".png"
        }

        Rectangle {
            id: rectangle1
            x: 10
            y: 103
            width: 17
            height: 17
            radius: 8.5
            color: Theme.white
            border.color: Theme.blue
            visible: !filtered
        }

        Rectangle {
            id: rectangle2
            x: 10
            y: 103
            width: 17
            height: 17
            radius: 8.5
            color: Theme.blue
            border.color: Theme.blue
            visible: filtered

            Image {
                id: check
                Accessible.ignored: true
                x: 3
                y: 3
                width: 11
                height: 11
                source: "images/check.png"
            }
        }

        // Inside the tile: the grid clips whatever lies outside its row.
        FocusRing {
            id: focusRing
            shown: false
            inset: 0
            controlRadius: 9
        }
    }
}
