import QtQuick 2.4

OverlayPanel {
    property alias closeButton: closeButton
    property alias syncProgressInner: syncProgressInner
    property alias currentFileProgressInner: currentFileProgressInner
    // Both bars share one track width; the window scales percentages by it.
    readonly property int progressTrackWidth: 296

    focusButton: closeButton
    titleText: qsTr("Synchronize in progress")
    // A placeholder, replaced before the screen is shown.
    messageText: "Text"
    title.color: "#009ccf"
    message.height: 32

    AnimatedImage {
        id: image

        Accessible.ignored: true
        x: 370
        y: 112
        width: 138
        height: 138
        fillMode: Image.PreserveAspectFit
        source: "images/loading.gif"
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

    Rectangle {
        id: syncProgress
        y: 460
        width: progressTrackWidth
        height: 10
        radius: 8
        color: "#f5f5f5"
        anchors.horizontalCenter: parent.horizontalCenter
        // Read by assistive technology as the bar's value, in percent,
        // where Qt offers a value for a progress bar, and in the text.
        readonly property real value: 100 * syncProgressInner.width / progressTrackWidth
        readonly property real minimumValue: 0
        readonly property real maximumValue: 100
        Accessible.role: Accessible.ProgressBar
        Accessible.name: qsTr("All files")
        Accessible.description: Math.round(value) + "%"

        Rectangle {
            id: syncProgressInner
            x: 0
            y: 0
            width: 0
            height: 10
            radius: 8
            color: "#2173be"
        }
    }

    Rectangle {
        id: currentFileProgress
        y: 500
        width: progressTrackWidth
        height: 10
        radius: 8
        color: "#f5f5f5"
        anchors.horizontalCenter: parent.horizontalCenter
        readonly property real value: 100 * currentFileProgressInner.width / progressTrackWidth
        readonly property real minimumValue: 0
        readonly property real maximumValue: 100
        Accessible.role: Accessible.ProgressBar
        Accessible.name: qsTr("Current file")
        Accessible.description: Math.round(value) + "%"

        Rectangle {
            id: currentFileProgressInner
            x: 0
            y: 0
            width: 0
            height: 10
            radius: 8
            color: "#2173be"
        }
    }
}
