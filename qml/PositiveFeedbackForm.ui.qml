import QtQuick 2.4

OverlayPanel {
    property alias closeButton: closeButton

    // Placeholders, replaced before the screen is shown.
    focusButton: closeButton
    titleText: "Text"
    messageText: "Text"
    title.color: "#91cf00"

    Image {
        id: image

        Accessible.ignored: true
        x: 370
        y: 112
        width: 138
        height: 138
        fillMode: Image.PreserveAspectFit
        source: "images/good.png"
    }

    MouseArea {
        id: closeButton
        x: 826
        y: 36
        width: 22
        height: 22
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Close")

        Rectangle {
            id: closeBackground
            anchors.fill: parent
            color: "#ffffff"

            Image {
                id: closeImage

                Accessible.ignored: true
                width: 22
                height: 22
                sourceSize.width: 22
                sourceSize.height: 22
                source: "images/close.png"
            }
        }

        FocusRing {
        }
    }
}
