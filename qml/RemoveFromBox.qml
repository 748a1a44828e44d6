import QtQuick 2.4
import QtQuick.Controls 2.3
import "."

// Asks before a character's stories are removed from the box, in the
// overlays' style: the character's name and picture, how many files go and
// the room that frees. The page fills it in and opens it; "Remove" emits
// confirmed(), and the page sets removing while the files go. Escape, the
// close button or "Cancel" leaves everything as it is; while the files are
// removed it stays up and cannot be closed. From the keyboard, Tab goes
// between "Cancel" (focused first) and "Remove", and Return or Space
// presses the one with the focus.
Popup {
    id: popup
    property int characterId: 0
    property string characterName: ""
    property string characterImage: ""
    property int files: 0
    property double bytes: 0
    property bool removing: false
    // The page's language, for the numbers' format.
    property string language: "en"
    // Where the keyboard focus goes back to once the dialog is gone.
    property Item returnFocus: null

    signal confirmed(int characterId)

    parent: Overlay.overlay
    x: 0
    y: 0
    width: 1024
    height: 768
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: removing ? Popup.NoAutoClose : Popup.CloseOnEscape
    background: Item {
    }

    // Two source texts chosen by the number, so that each language writes
    // its own singular and plural.
    function countText() {
        var size = Format.size(bytes, language, false)
        if (files === 1)
            return qsTr("1 file, %1 of room freed on the box").arg(size)
        return qsTr("%1 files, %2 of room freed on the box").arg(Format.number(files, 0, language))
                                                             .arg(size)
    }

    function confirm() {
        if (!removing)
            confirmed(characterId)
    }

    // The window keeps the focus inside the dialog while it shows, and
    // gives it back afterwards.
    function windowFocus() {
        return focusOf(ApplicationWindow.window)
    }

    // The main window's own property: the generic window type lacks it.
    function focusOf(window) {
        return window && window.overlayFocus ? window.overlayFocus : null
    }

    function pressFocused() {
        if (confirmButton.activeFocus)
            confirm()
        else if (!removing)
            close()
    }

    onOpened: {
        var focus = windowFocus()
        if (focus)
            focus.openDialog(panel, returnFocus)
        else
            panel.takeFocus()
    }

    onClosed: {
        var focus = windowFocus()
        if (focus)
            focus.closeDialog(panel)
        returnFocus = null
    }

    contentItem: OverlayPanel {
        id: panel
        objectName: "removeFromBoxPanel"
        titleText: popup.characterName === "" ? qsTr("Remove from the box?")
                                              : qsTr("Remove %1's stories from the box?")
                                                .arg(popup.characterName)
        messageText: popup.removing ? qsTr("Removing...") : popup.countText()
        title.color: Theme.darkBlue
        // A long name takes a second line above the message, and shrinks
        // only beyond that.
        title.y: 200
        title.height: 180
        title.font.pixelSize: 40
        title.wrapMode: Text.WordWrap
        title.maximumLineCount: 2
        title.verticalAlignment: Text.AlignBottom
        title.fontSizeMode: Text.Fit
        title.minimumPixelSize: 24
        message.color: Theme.darkBlue
        // Removing is never the default: the focus starts on "Cancel".
        focusButton: cancelButton
        focusChain: [cancelButton, confirmButton]

        onButtonPressed: popup.pressFocused()
        onAccepted: popup.pressFocused()
        onCancelled: {
            if (!popup.removing)
                popup.close()
        }

        // The character's own picture, on a tile as in the grid.
        Rectangle {
            objectName: "removeCharacterTile"
            x: 372
            y: 50
            width: 135
            height: 135
            radius: 12
            color: Theme.white
            border.color: Theme.blue
            border.width: 2

            Image {
                id: characterPicture
                objectName: "removeCharacterImage"
                Accessible.ignored: true
                x: 14
                y: 14
                width: 107
                height: 107
                fillMode: Image.PreserveAspectFit
                sourceSize.width: 107
                sourceSize.height: 107
                source: popup.characterImage
            }

            Image {
                Accessible.ignored: true
                anchors.fill: characterPicture
                fillMode: Image.PreserveAspectFit
                source: "images/loading.png"
                visible: characterPicture.status === Image.Null
                         || characterPicture.status === Image.Error
            }
        }

        MouseArea {
            id: confirmButton
            objectName: "removeConfirm"
            x: 459
            y: 500
            width: 220
            height: 60
            enabled: !popup.removing
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: popup.confirm()
            Accessible.role: Accessible.Button
            Accessible.name: confirmText.text
            // A screen reader presses it as a click does.
            Accessible.onPressAction: popup.confirm()

            // Destructive, and not the main action: outlined in dark red,
            // filled only under the pointer.
            Rectangle {
                anchors.fill: parent
                radius: 30
                color: confirmButton.containsMouse ? Theme.danger : Theme.white
                border.color: Theme.danger
                border.width: 2
                opacity: popup.removing ? 0.5 : 1

                Text {
                    id: confirmText
                    anchors.fill: parent
                    color: confirmButton.containsMouse ? Theme.white : Theme.danger
                    text: qsTr("Remove")
                    font.bold: true
                    font.pixelSize: 22
                    font.family: Theme.condensedFont
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            FocusRing {
                controlRadius: 30
            }
        }

        MouseArea {
            id: cancelButton
            objectName: "removeCancel"
            x: 200
            y: 500
            width: 220
            height: 60
            enabled: !popup.removing
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: popup.close()
            Accessible.role: Accessible.Button
            Accessible.name: cancelText.text
            Accessible.onPressAction: popup.close()

            Rectangle {
                anchors.fill: parent
                radius: 30
                color: cancelButton.containsMouse ? Theme.hoverGrey : Theme.white
                border.color: Theme.blue
                border.width: 2
                opacity: popup.removing ? 0.5 : 1

                Text {
                    id: cancelText
                    anchors.fill: parent
                    color: Theme.darkBlue
                    text: qsTr("Cancel")
                    font.bold: true
                    font.pixelSize: 22
                    font.family: Theme.condensedFont
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            FocusRing {
                controlRadius: 30
            }
        }

        CloseButton {
            objectName: "removeClose"
            enabled: !popup.removing
            onClicked: popup.close()
        }
    }
}
