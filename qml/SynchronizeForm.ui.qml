import QtQuick 2.4
import "."

OverlayPanel {
    property alias closeButton: closeButton
    property alias syncProgressInner: syncProgressInner
    property alias currentFileProgressInner: currentFileProgressInner
    // The line under the message, and the note shown while files are
    // written to the box.
    property alias detail: detail
    property alias note: note
    // Both bars share one track width.
    readonly property int progressTrackWidth: 296
    // Shares of the whole run and of the current file, in percent; each
    // inner bar takes that share of its track.
    property real progress: 0
    property real fileProgress: 0

    focusButton: closeButton
    titleText: qsTr("Synchronize in progress")
    // A placeholder, replaced before the screen is shown.
    messageText: "Text"
    title.color: Theme.blue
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

    CloseButton {
        id: closeButton
    }

    Text {
        id: detail
        x: 30
        y: 430
        width: 819
        height: 24
        color: Theme.darkBlue
        font.pixelSize: 18
        // The longest lines (a long name, thousands of files, hours left)
        // shrink a little rather than lose their end.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Rectangle {
        id: syncProgress
        y: 460
        width: progressTrackWidth
        height: 10
        radius: 8
        color: Theme.hoverGrey
        border.color: Theme.trackEdge
        border.width: 1
        anchors.horizontalCenter: parent.horizontalCenter
        // Read by assistive technology as the bar's value, in percent,
        // where Qt offers a value for a progress bar, and in the text.
        readonly property real value: progress
        readonly property real minimumValue: 0
        readonly property real maximumValue: 100
        Accessible.role: Accessible.ProgressBar
        Accessible.name: qsTr("All files")
        Accessible.description: Math.round(value) + "%"

        Rectangle {
            id: syncProgressInner
            x: 0
            y: 0
            width: progressTrackWidth * progress / 100
            height: 10
            radius: 8
            color: Theme.barBlue
        }
    }

    Rectangle {
        id: currentFileProgress
        y: 500
        width: progressTrackWidth
        height: 10
        radius: 8
        color: Theme.hoverGrey
        border.color: Theme.trackEdge
        border.width: 1
        anchors.horizontalCenter: parent.horizontalCenter
        readonly property real value: fileProgress
        readonly property real minimumValue: 0
        readonly property real maximumValue: 100
        Accessible.role: Accessible.ProgressBar
        Accessible.name: qsTr("Current file")
        Accessible.description: Math.round(value) + "%"

        Rectangle {
            id: currentFileProgressInner
            x: 0
            y: 0
            width: progressTrackWidth * fileProgress / 100
            height: 10
            radius: 8
            color: Theme.barBlue
        }
    }

    Text {
        id: note
        x: 60
        y: 528
        width: 759
        height: 24
        visible: false
        color: Theme.warningText
        font.pixelSize: 18
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: qsTr("Keep the box plugged in until this finishes")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
