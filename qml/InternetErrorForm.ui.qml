import QtQuick 2.4
import "."

OverlayPanel {
    property alias retryButton: retryButton
    property alias retryBackground: retryBackground
    property alias retryText: retryText

    // No click-blocking layer: the page beneath stays reachable.
    blocksPage: false
    Accessible.role: Accessible.AlertMessage
    focusButton: retryButton
    titleText: qsTr("Internet connection error")
    messageText: qsTr("The application requires internet connection to download stories. Please check your internet connection and retry.")
    title.color: Theme.failure

    Image {
        id: image
        Accessible.ignored: true
        x: 370
        y: 112
        width: 138
        height: 138
        fillMode: Image.PreserveAspectFit
        source: "images/bad.png"
    }

    MouseArea {
        id: retryButton
        x: 356
        y: 493
        width: 166
        height: 62
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        Accessible.role: Accessible.Button
        // A screen reader presses it as a click does.
        Accessible.onPressAction: clicked(null)
        Accessible.name: retryText.text

        Rectangle {
            id: retryBackground
            anchors.fill: parent
            radius: 30
            color: Theme.white
            border.color: Theme.blue
            border.width: 1

            Text {
                id: retryText
                anchors.fill: parent
                color: Theme.blue
                text: qsTr("Try again")
                font.pixelSize: 20
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        FocusRing {
            controlRadius: 30
        }
    }
}
