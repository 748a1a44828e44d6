import QtQuick 2.4
import "."

// The success and error screens: a picture, a title in the screen's colour,
// a message and the close cross.
OverlayPanel {
    property alias closeButton: closeButton
    property alias image: image
    // The line under the message: what a synchronisation did.
    property alias outcome: outcome
    property alias outcomeText: outcome.text

    focusButton: closeButton
    // Placeholders, replaced before the screen is shown.
    titleText: "Text"
    messageText: "Text"

    Image {
        id: image
        Accessible.ignored: true
        x: 370
        y: 112
        width: 138
        height: 138
        fillMode: Image.PreserveAspectFit
    }

    // Below the third line of the longest message; a second line, and then
    // a smaller size, for many long names rather than losing their end.
    Text {
        id: outcome
        x: 30
        y: 482
        width: 819
        height: 44
        color: Theme.darkBlue
        font.pixelSize: 18
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        fontSizeMode: Text.Fit
        minimumPixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    CloseButton {
        id: closeButton
    }
}
