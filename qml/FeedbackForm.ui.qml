import QtQuick 2.4

// The success and error screens: a picture, a title in the screen's colour,
// a message and the close cross.
OverlayPanel {
    property alias closeButton: closeButton
    property alias image: image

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

    CloseButton {
        id: closeButton
    }
}
