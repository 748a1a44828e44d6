import QtQuick 2.4
import "."

// The layout that every overlay screen shares: a dark veil over the whole
// canvas and a rounded panel with a title and a message. The items a form
// declares (its picture, buttons and bars) land in the panel, positioned
// relative to it.
Item {
    width: 1024
    height: 768
    property alias titleText: title.text
    property alias messageText: message.text
    // The forms set the panel's fill and where and how the texts sit.
    property alias rectangle: rectangle
    property alias title: title
    property alias message: message
    // Off where the page beneath must stay reachable.
    property bool blocksPage: true
    default property alias content: rectangle.data
    Accessible.role: Accessible.Dialog
    Accessible.name: title.text
    Accessible.description: message.text
    // The screen's button: it holds the keyboard focus while the screen
    // shows.
    property Item focusButton: null
    // Where a screen has more than one button: Tab and Shift+Tab go round
    // these, starting from focusButton.
    property var focusChain: []

    // Keys, for the screen to act on: Space presses the focused button,
    // Return and Enter accept the screen, Escape cancels it.
    signal buttonPressed
    signal accepted
    signal cancelled

    function takeFocus() {
        if (focusButton)
            focusButton.forceActiveFocus()
        else
            forceActiveFocus()
    }

    function moveFocus(step) {
        var at = step > 0 ? -1 : focusChain.length
        for (var i = 0; i < focusChain.length; ++i) {
            if (focusChain[i].activeFocus)
                at = i
        }
        if (focusChain.length > 0)
            focusChain[(at + step + focusChain.length) % focusChain.length].forceActiveFocus()
    }

    // Focus stays on the screen's buttons, and no key reaches the page
    // beneath.
    Keys.onPressed: function (event) {
        event.accepted = true
        if (event.isAutoRepeat)
            return
        switch (event.key) {
        case Qt.Key_Space:
            buttonPressed()
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
            accepted()
            break
        case Qt.Key_Escape:
            cancelled()
            break
        case Qt.Key_Tab:
        case Qt.Key_Backtab:
            moveFocus(event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier) ? -1 : 1)
            break
        default:
            return
        }
        Theme.keyboardInUse = true
    }

    // Keeps clicks and hovering from reaching the page beneath.
    MouseArea {
        id: blocker
        x: 0
        y: 0
        width: 1024
        height: 768
        hoverEnabled: true
        visible: blocksPage
    }

    Rectangle {
        id: veil
        x: 0
        y: 0
        width: 1024
        height: 768
        color: Theme.veil
        opacity: 0.8
    }

    Rectangle {
        id: rectangle
        x: 73
        y: 85
        width: 879
        height: 598
        radius: 30
        color: Theme.white

        Text {
            id: title
            x: 100
            y: 324
            width: 679
            height: 50
            font.bold: true
            font.pixelSize: 44
            font.family: Theme.scriptFont
            horizontalAlignment: Text.AlignHCenter
        }

        Text {
            id: message
            x: 100
            y: 396
            width: 679
            height: 80
            color: Theme.blue
            font.pixelSize: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
}
