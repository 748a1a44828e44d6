import QtQuick 2.10
import QtQuick.Controls 2.3
import "."

Page {
    id: page
    width: 1024
    height: 768
    title: qsTr("Fablemoor")
    font.family: Theme.condensedFont

    property alias english: languageSwitch.english
    property alias greek: languageSwitch.greek
    property alias selectAll: selectAll
    property alias synchronize: synchronize
    property alias rectangle5: rectangle5
    property alias rectangle6: languageSwitch.rectangle6
    property alias rectangle7: languageSwitch.rectangle7
    property alias textInput: textInput
    property alias sideFreeSpace: sidePanel.sideFreeSpace
    property alias sideRoomNeeded: sidePanel.sideRoomNeeded
    property alias sideFits: sidePanel.sideFits
    property alias sideEject: sidePanel.sideEject
    property alias sideEjectBackground: sidePanel.sideEjectBackground
    property alias sideEjectStatus: sidePanel.sideEjectStatus
    property alias grid: grid

    // What the page shows of the window's state; the window binds them.
    property string selectedLanguage: "en"
    property string joker_image: "images/loading.png"
    property bool joker_loaded: false
    property string santaTitle: "images/vad-areri.png"
    property string myStoriesTitle: "images/my-stories.png"
    // Free bytes on the box (-1: no box known) and the bytes a
    // synchronisation of the selection still lacks (0: it fits).
    property double boxFreeSpace: -1
    property double boxMissingSpace: 0
    // The bytes a synchronisation of the selection would add to the box.
    property double boxSelectionSpace: 0
    // Whether the box can be ejected now, and what came of ejecting it.
    property bool boxEjectable: false
    property string ejectState: ""

    Image {
        id: image
        Accessible.ignored: true
        x: 0
        y: 0
        width: 1024
        height: 768
        fillMode: Image.PreserveAspectFit
        source: "images/background.png"

        // The custom character.
        Rectangle {
            id: rectangle
            x: 237
            y: 528
            width: 130
            height: 130
            radius: 9
            color: Theme.white

            AnimatedImage {
                id: imageJdummy
                Accessible.ignored: true
                x: 30
                y: 30
                width: 70
                height: 70
                fillMode: Image.PreserveAspectFit
                source: "images/loading.gif"
                visible: imageJ.status === Image.Loading
            }

            // Shown instead of a picture that has no location or failed to load.
            Image {
                id: imageJplaceholder
                Accessible.ignored: true
                x: 20
                y: 20
                width: 90
                height: 90
                fillMode: Image.PreserveAspectFit
                source: "images/loading.png"
                visible: joker_loaded && (imageJ.status === Image.Null || imageJ.status === Image.Error)
            }

            Image {
                id: imageJ
                Accessible.ignored: true
                x: 20
                y: 20
                width: 90
                height: 90
                fillMode: Image.PreserveAspectFit
                sourceSize.width: 90
                sourceSize.height: 90
                source: joker_image
                visible: joker_loaded
            }
        }

        Rectangle {
            id: rectangle2
            x: 389
            y: 600
            width: 250
            height: 58
            radius: 28
            color: Theme.white

            TextInput {
                id: textInput
                x: 30
                y: 0
                width: 195
                height: 58
                text: ""
                color: Theme.blue
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 16
                font.family: Theme.condensedFont
                clip: true
                Accessible.role: Accessible.EditableText
                Accessible.name: placeholder.text
                Accessible.description: element5.text
            }

            Text {
                id: placeholder
                x: 30
                y: 0
                width: 195
                height: 58
                color: Theme.blue
                text: qsTr("Insert code")
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 16
                font.family: Theme.condensedFont
                visible: !textInput.activeFocus && textInput.text.length === 0
            }

            FocusRing {
                shown: textInput.activeFocus
                controlRadius: 28
            }
        }

        Text {
            id: element5
            x: 390
            y: 528
            width: 403
            height: 66
            color: Theme.darkBlue
            text: qsTr("The code you need to insert is your friend (the recorder) Vad. Areri code. The code is located under his Vad.Areri figurine. Ask him for the code, insert it here and download it to your Fablemoor Box!")
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }

        MouseArea {
            id: synchronize
            x: 815
            y: 528
            width: 164
            height: 130
            cursorShape: Qt.PointingHandCursor
            Accessible.role: Accessible.Button
            // A screen reader presses it as a click does.
            Accessible.onPressAction: clicked(null)
            Accessible.name: element6.text

            Rectangle {
                id: syncBackground
                anchors.fill: parent
                radius: 30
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

                Image {
                    id: syncIcon
                    Accessible.ignored: true
                    x: 69
                    y: 22
                    width: 28
                    height: 28
                    fillMode: Image.PreserveAspectFit
                    source: "images/synchronizes.png"
                }

                Text {
                    id: element6
                    x: 34
                    y: 64
                    width: 98
                    height: 48
                    color: Theme.white
                    text: qsTr("Synchronize all")
                    font.bold: true
                    font.pixelSize: 20
                    font.family: Theme.condensedFont
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
            }

            FocusRing {
                controlRadius: 30
            }
        }

        MouseArea {
            id: selectAll
            x: 849
            y: 411
            width: 130
            height: 41
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            Accessible.role: Accessible.Button
            // A screen reader presses it as a click does.
            Accessible.onPressAction: clicked(null)
            Accessible.name: selectAllText.text

            Rectangle {
                id: rectangle5
                anchors.fill: parent
                radius: 10
                color: Theme.white
                border.color: Theme.blue

                Text {
                    id: selectAllText
                    anchors.fill: parent
                    color: Theme.blue
                    text: qsTr("Select all")
                    font.bold: true
                    font.pixelSize: 16
                    font.family: Theme.condensedFont
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            FocusRing {
                controlRadius: 10
            }
        }

        Image {
            id: santaTitleImage
            Accessible.ignored: true
            x: 237
            y: 477
            width: 151
            height: 44
            fillMode: Image.PreserveAspectFit
            source: santaTitle
        }
    }

    Item {
        id: myStoriesBox
        x: 237
        y: 184
        width: 250
        height: 44

        Image {
            id: myStoriesImage
            Accessible.ignored: true
            width: 250
            height: 44
            anchors.left: parent.left
            horizontalAlignment: Image.AlignLeft
            fillMode: Image.PreserveAspectFit
            source: myStoriesTitle
        }
    }

    Rectangle {
        id: characters
        x: 237
        y: 263
        width: 770
        height: 130
        color: "transparent"

        GridView {
            id: grid
            objectName: "charactersGrid"
            anchors.fill: parent
            // One row shows at a time; the others scroll into the box.
            clip: true
            cellWidth: 153
            cellHeight: 130
            model: characterModel
            // The tiles (Character) come from Home.qml, which acts on what
            // they ask.
            // Home.qml moves between the tiles, so that it can tell
            // keyboard use apart.
            keyNavigationEnabled: false
            focus: true
            z: -1
        }
    }

    // Its texts are translated here, in the context of this form.
    HomeSideForm {
        id: sidePanel
        anchors.fill: parent
        label: qsTr("Fablemoor box connected")
    }

    Text {
        id: footer_text
        x: 29
        y: 734
        width: 260
        height: 23
        color: Theme.darkBlue
        text: qsTr("© Tarnwick. All rights reserved.")
        font.pixelSize: 13
    }

    Text {
        id: version_text
        x: 874
        y: 734
        width: 100
        height: 23
        color: Theme.darkBlue
        text: qsTr("v") + applicationVersion
        horizontalAlignment: Text.AlignRight
        font.pixelSize: 13
    }

    Rectangle {
        id: top_logo
        x: 420
        y: 23
        width: 183
        height: 183
        color: "transparent"

        Image {
            id: logo
            Accessible.ignored: true
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            source: "images/logo-fablemoor.png"
        }
    }

    HomeLanguageForm {
        id: languageSwitch
        anchors.fill: parent
        selectedLanguage: page.selectedLanguage
        englishLabel: qsTr("English")
        greekLabel: qsTr("Greek")
    }
}
