import QtQuick 2.10
import "."

// The language switch of the home page: the bar and its two buttons. Texts
// come from HomeForm, where they are translated; the page lays it over
// itself.
Item {
    property alias english: english
    property alias greek: greek
    property alias rectangle6: rectangle6
    property alias rectangle7: rectangle7
    property string selectedLanguage
    property string englishLabel
    property string greekLabel

    Rectangle {
        id: language_switch
        x: 895
        y: -110
        width: 80
        height: 239
        radius: 30
        rotation: -90
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Theme.blue
            }
            GradientStop {
                position: 1
                color: Theme.lightBlue
            }
        }
    }

    MouseArea {
        id: english
        x: 855
        y: 6
        width: 70
        height: 40
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        Accessible.role: Accessible.Button
        // A screen reader presses it as a click does.
        Accessible.onPressAction: clicked(null)
        Accessible.name: english_text.text

        Rectangle {
            id: rectangle6
            anchors.fill: parent
            color: Theme.highlight
            radius: 10
            border.width: 1
            border.color: Theme.transparent
            visible: false
        }

        Text {
            id: english_text
            y: 10
            width: parent.width
            color: selectedLanguage === "en" ? Theme.darkBlue : Theme.white
            text: englishLabel
            font.bold: true
            font.pixelSize: 16
            font.family: Theme.condensedFont
            horizontalAlignment: Text.AlignHCenter
        }

        FocusRing {
            inset: -2
            controlRadius: 10
        }
    }

    MouseArea {
        id: greek
        x: 927
        y: 6
        width: 70
        height: 40
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        Accessible.role: Accessible.Button
        // A screen reader presses it as a click does.
        Accessible.onPressAction: clicked(null)
        Accessible.name: greek_text.text

        Rectangle {
            id: rectangle7
            anchors.fill: parent
            color: Theme.highlight
            radius: 10
            border.width: 1
            border.color: Theme.transparent
            visible: false
        }

        Text {
            id: greek_text
            y: 10
            width: parent.width
            color: selectedLanguage === "el" ? Theme.darkBlue : Theme.white
            text: greekLabel
            font.bold: true
            font.pixelSize: 16
            font.family: Theme.condensedFont
            horizontalAlignment: Text.AlignHCenter
        }

        FocusRing {
            inset: -2
            controlRadius: 10
        }
    }
}
