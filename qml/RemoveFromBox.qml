import QtQuick 2.4
import QtQuick.Controls 2.3
import "."

// Asks before a character's stories are removed from the box, in the
// overlays' style: its name, how many files go and the room that frees.
// Escape, the close button or "Cancel" leaves everything as it is; while the
// files are removed it stays up and cannot be closed. From the keyboard, Tab
// goes between "Cancel" and "Remove", and Return or Space presses the one
// with the focus.
Popup {
    id: popup
    property int characterId: 0
    property string characterName: ""
    property int files: 0
    property double bytes: 0
    property bool removing: false
    // The page's language, for the size's number format.
    property string language: "en"
    // Where the keyboard focus goes back to once the dialog is gone.
    property Item returnFocus: null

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

    // As the side panel writes sizes: megabytes below a gigabyte, rounded
    // down so the room freed is not overstated.
    function sizeText(value) {
        var locale = Qt.locale(language)
        var megabytes = Math.floor(value / 1e6)
        if (megabytes < 1000)
            return Number(megabytes).toLocaleString(locale, 'f', 0) + "\u00a0MB"
        return Number(Math.floor(value / 1e8) / 10).toLocaleString(locale, 'f', 1) + "\u00a0GB"
    }

    function confirm() {
        if (removing)
            return
        removing = typeof boxInventory !== "undefined" && boxInventory.removeCharacter(characterId)
        if (!removing)
            close()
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

    onAboutToShow: {
        if (typeof boxInventory === "undefined")
            return
        var plan = boxInventory.removalPlan(characterId)
        files = plan.files
        bytes = plan.bytes
    }

    Connections {
        target: typeof boxInventory === "undefined" ? null : boxInventory
        function onRemovalFinished(id, succeeded) {
            if (id === popup.characterId && popup.removing) {
                popup.removing = false
                popup.close()
            }
        }
    }

    contentItem: OverlayPanel {
        id: panel
        objectName: "removeFromBoxPanel"
        titleText: qsTr("Remove from the box?")
        messageText: popup.removing ? qsTr("Removing...")
                                    : qsTr("%1: %n file(s), %2 of room freed on the box", "",
                                           popup.files).arg(popup.characterName)
                                                        .arg(popup.sizeText(popup.bytes))
        title.color: Theme.darkBlue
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

        // The box and the computer as the side panel shows them.
        Rectangle {
            x: 339
            y: 96
            width: 201
            height: 196
            radius: 25
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: Theme.sideTop
                }
                GradientStop {
                    position: 1.0
                    color: Theme.sideBottom
                }
            }

            Image {
                Accessible.ignored: true
                x: 25
                y: 20
                width: 151
                height: 156
                fillMode: Image.PreserveAspectFit
                source: "images/device-and-computer.png"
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

            Rectangle {
                anchors.fill: parent
                radius: 30
                color: confirmButton.containsMouse ? Theme.pressedBlue : Theme.blue
                opacity: popup.removing ? 0.5 : 1

                Text {
                    id: confirmText
                    anchors.fill: parent
                    color: Theme.white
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
