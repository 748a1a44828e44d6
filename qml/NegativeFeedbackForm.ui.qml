import QtQuick 2.4
import "."

FeedbackForm {
    // "Try again", shown where retrying a synchronisation can help.
    property alias retryButton: retryButton
    property alias retryBackground: retryBackground
    property alias retryText: retryText

    Accessible.role: Accessible.AlertMessage
    title.color: Theme.failure
    image.source: "images/bad.png"

    MouseArea {
        id: retryButton
        // The panel's margin (its corner radius, 30) below it.
        x: 356
        y: 528
        width: 166
        height: 40
        visible: false
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        Accessible.role: Accessible.Button
        // A screen reader presses it as a click does.
        Accessible.onPressAction: clicked(null)
        Accessible.name: retryText.text

        Rectangle {
            id: retryBackground
            anchors.fill: parent
            radius: 20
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
            controlRadius: 20
        }
    }
}
