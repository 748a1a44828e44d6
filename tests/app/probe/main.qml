import QtQuick 2.10
import QtQuick.Window 2.10

// Stands in for the real window to observe the start-up routine from inside:
// what the window sees while it is created, once the loop runs, and which
// contract calls reach it.
Window {
    id: window
    visible: true
    width: initial_width
    height: initial_height
    x: initialX
    y: initialY

    property string selectedLanguage: "en"
    property string santaTitle: "images/vad-areri.png"
    property string myStoriesTitle: "images/my-stories.png"

    function objectKinds() {
        return [typeof internetCheck, typeof usbDeviceFinder, typeof translator,
                typeof characterModel, typeof userActions, typeof syncQueue].join(",")
    }

    onSelectedLanguageChanged: console.log("probe selectedLanguage " + selectedLanguage)
    onSantaTitleChanged: console.log("probe santaTitle " + santaTitle)
    onMyStoriesTitleChanged: console.log("probe myStoriesTitle " + myStoriesTitle)
    function internetError() { console.log("probe internetError") }
    function connectDeviceFeedback() { console.log("probe connectDeviceFeedback") }
    function syncStop() { console.log("probe syncStop") }
    function showLoader() { console.log("probe showLoader") }
    property int hides: 0
    function hideLoader() {
        console.log("probe hideLoader")
        hides += 1
        // Second argument: leave after that many replies were handled.
        if (Qt.application.arguments.length > 2 && hides >= Number(Qt.application.arguments[2]))
            Qt.quit()
    }

    Component.onCompleted: console.log("probe during-creation " + objectKinds())

    Timer {
        interval: 0
        running: true
        onTriggered: {
            console.log("probe after-start " + window.objectKinds())
            console.log("probe geometry " + [initial_width, initial_height, initialX, initialY,
                                              applicationWidth, applicationHeight,
                                              applicationVersion].join(","))
        }
    }
    // First argument: the longest time to stay, in ms.
    Timer {
        interval: Number(Qt.application.arguments.length > 1 ? Qt.application.arguments[1] : 0)
        running: true
        onTriggered: Qt.quit()
    }
}
