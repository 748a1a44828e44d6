import QtQuick 2.10
// Qt Quick's Loader by a qualified name: unqualified, the name is this
// directory's Loader.qml, the loading veil.
import QtQuick 2.10 as Quick
import QtQuick.Controls 2.3
import "." as Screens

ApplicationWindow {
    id: window
    visible: true
    width: initial_width
    height: initial_height
    maximumWidth: applicationWidth
    maximumHeight: applicationHeight
    x: initialX
    y: initialY
    title: qsTr("Fablemoor")
    font.family: orvaCondPro.name

    // Written by the native side through the bridge; read by the screens.
    property bool homepagePushed: false
    property string selectedLanguage: "en"
    property string joker_id: ""
    property string joker_title: ""
    property string joker_image: "images/loading.png"
    property string santaTitle: "images/vad-areri.png"
    property string myStoriesTitle: "images/my-stories.png"
    property bool joker_loaded: false
    // Free bytes on the box (-1: no box known) and the bytes a
    // synchronisation of the selection still lacks (0: it fits).
    property double boxFreeSpace: -1
    property double boxMissingSpace: 0
    // The bytes a synchronisation of the selection would add to the box.
    property double boxSelectionSpace: 0
    // Whether the box can be ejected now (there, no run, no removal), and
    // what came of ejecting it (see checks/BoxEjector.h).
    property bool boxEjectable: false
    property string ejectState: ""
    // For dialogs that a page opens above everything else.
    readonly property alias overlayFocus: overlayFocus

    // The loading veil and the overlays, each made the first time a call
    // needs it (see the layers below); null until then. A call that only
    // hides one that was never made has nothing to do. Their documents are
    // named by address, not by type, so that not even their types are
    // loaded with the window.
    readonly property QtObject loader: loaderLayer.item
    readonly property QtObject synchronize: synchronizeLayer.item
    readonly property QtObject positiveFeedback: positiveFeedbackLayer.item
    readonly property QtObject negativeFeedback: negativeFeedbackLayer.item
    readonly property QtObject internetErrorFeedback: internetErrorLayer.item
    readonly property QtObject connectDeviceView: connectDeviceLayer.item

    // A layer's screen, made now (hidden) if this is the first time it is
    // needed.
    function made(layer) {
        if (!layer.item)
            layer.setSource(layer.screen, {"visible": false})
        return layer.item
    }

    // Hands the focus to a page that takes it (the home page).
    function focusPage(page) {
        if (page && page.takeFocus)
            page.takeFocus()
    }

    function showHomepage() {
        if (!homepagePushed) {
            // Named by address, the page's documents load now, not with the
            // window, whose first frame shows only the splash page.
            var page = stackView.push(Qt.resolvedUrl("Home.qml"), homeBindings())
            page.ejectRequested.connect(window.ejectBox)
            homepagePushed = true
            // An overlay already up keeps the focus; the page gets it when
            // the last overlay closes.
            if (!overlayFocus.topmost())
                page.takeFocus()
        }
    }

    // The home page's state, bound to what the native side sets here.
    function homeBindings() {
        return {
            "selectedLanguage": Qt.binding(function () {
                return window.selectedLanguage
            }),
            "joker_image": Qt.binding(function () {
                return window.joker_image
            }),
            "joker_loaded": Qt.binding(function () {
                return window.joker_loaded
            }),
            "santaTitle": Qt.binding(function () {
                return window.santaTitle
            }),
            "myStoriesTitle": Qt.binding(function () {
                return window.myStoriesTitle
            }),
            "boxFreeSpace": Qt.binding(function () {
                return window.boxFreeSpace
            }),
            "boxMissingSpace": Qt.binding(function () {
                return window.boxMissingSpace
            }),
            "boxSelectionSpace": Qt.binding(function () {
                return window.boxSelectionSpace
            }),
            // One offer at a time: the success screen's while it shows.
            "boxEjectable": Qt.binding(function () {
                return window.boxEjectable && !(positiveFeedback && positiveFeedback.visible)
            }),
            "ejectState": Qt.binding(function () {
                return window.ejectState
            })
        }
    }

    function syncStart() {
        made(synchronizeLayer)
        setSyncText(QT_TR_NOOP("Verifying local files"))
        // A new run starts with empty bars, not where the last one ended.
        updateProgressBar(0)
        updateSingleFileProgressBar(0)
        synchronize.detailStage = ""
        synchronize.visible = true
    }

    function setSyncText(txtVal) {
        made(synchronizeLayer).messageText = qsTr(txtVal)
    }

    function syncStop() {
        if (!synchronize)
            return
        // The note to keep the box plugged in goes with the run.
        synchronize.detailStage = ""
        synchronize.visible = false
    }

    // The detail line: how many files verification checks (its share comes
    // with the bar) ...
    function showCheckingDetail(total) {
        made(synchronizeLayer)
        synchronize.checkingTotal = Math.max(0, total)
        synchronize.detailStage = "checking"
    }

    // ... and the download's numbers; the overall bar follows the bytes.
    function showDownloadDetail(numbers) {
        made(synchronizeLayer)
        synchronize.downloadNumbers = numbers
        synchronize.detailStage = "download"
        if (numbers.bytesTotal > 0)
            synchronize.progress = Math.min(100, 100 * numbers.bytesDone / numbers.bytesTotal)
    }

    function success(title, message) {
        made(positiveFeedbackLayer)
        positiveFeedback.titleText = qsTr(title)
        positiveFeedback.messageText = qsTr(message)
        // A run's line, if any, follows its message.
        positiveFeedback.outcomeText = ""
        positiveFeedback.visible = true
    }

    function ejectBox() {
        if (typeof boxEjector !== "undefined")
            boxEjector.eject()
    }

    function closeSuccess() {
        if (positiveFeedback)
            positiveFeedback.visible = false
    }

    function error(title, message) {
        made(negativeFeedbackLayer)
        negativeFeedback.titleText = qsTr(title)
        negativeFeedback.messageText = qsTr(message)
        negativeFeedback.outcomeText = ""
        negativeFeedback.retryOffered = false
        negativeFeedback.visible = true
    }

    // The line under a synchronisation's closing message, already in the
    // window's language: what was copied ...
    function showSuccessDetail(line) {
        made(positiveFeedbackLayer).outcomeText = line
    }

    // ... or whose files were not, or how far an interrupted run got;
    // details: {line, retry}, retry offering "Try again".
    function showErrorDetail(details) {
        made(negativeFeedbackLayer)
        negativeFeedback.outcomeText = details.line ? details.line : ""
        negativeFeedback.retryOffered = details.retry === true
    }

    function closeError() {
        if (negativeFeedback)
            negativeFeedback.visible = false
    }

    function internetError() {
        made(internetErrorLayer).visible = true
    }

    function connectDeviceFeedback() {
        made(connectDeviceLayer).visible = true
    }

    // The box was plugged in while the connect screen showed.
    function closeConnectDevice() {
        if (connectDeviceView)
            connectDeviceView.visible = false
    }

    function showLoader() {
        made(loaderLayer).visible = true
    }

    function hideLoader() {
        if (loader)
            loader.visible = false
    }

    // value is a percentage of the bar's track.
    function updateProgressBar(value) {
        made(synchronizeLayer).progress = value
    }

    function updateSingleFileProgressBar(value) {
        made(synchronizeLayer).fileProgress = value
    }

    FontLoader {
        id: orvaScriptPro
        source: "qrc:/fonts/OrvaFontScriptPro.ttf"
    }

    FontLoader {
        id: orvaCondPro
        source: "qrc:/fonts/OrvaFontCondPro-Semibold.ttf"
    }

    FontLoader {
        id: orvaPro
        source: "qrc:/fonts/OrvaFontPro-Regular.ttf"
    }

    // The canvas keeps its size; a smaller window scrolls over it.
    ScrollView {
        anchors.fill: parent
        contentWidth: 1024
        contentHeight: 768

        StackView {
            id: stackView
            width: 1024
            height: 768
            initialItem: "Splashscreen.qml"

            // Pages cross-fade: the incoming one fades in while the outgoing
            // one fades out.
            pushEnter: fadeIn
            pushExit: fadeOut
            popEnter: fadeIn
            popExit: fadeOut

            Transition {
                id: fadeIn
                PropertyAnimation {
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 200
                }
            }
            Transition {
                id: fadeOut
                PropertyAnimation {
                    property: "opacity"
                    from: 1
                    to: 0
                    duration: 200
                }
            }
        }

        // Later siblings are drawn above earlier ones. Each layer holds its
        // screen from the first time it is needed on, so the order holds
        // whichever screen is made first. What the window gives a screen
        // and hears from it is joined here, and takes effect once it is
        // made.
        Quick.Loader {
            id: loaderLayer
            readonly property url screen: "Loader.qml"
        }

        Quick.Loader {
            id: synchronizeLayer
            readonly property url screen: "Synchronize.qml"

            Binding {
                target: synchronize
                property: "language"
                value: window.selectedLanguage
            }

            Connections {
                target: synchronize
                function onVisibleChanged() {
                    overlayFocus.update()
                }
                // Hide at once; the run stops at whatever stage it is in.
                function onStopRequested() {
                    syncStop()
                    userActions.interruptSync()
                }
            }
        }

        Quick.Loader {
            id: positiveFeedbackLayer
            readonly property url screen: "PositiveFeedback.qml"

            Binding {
                target: positiveFeedback
                property: "ejectable"
                value: window.boxEjectable
            }

            Binding {
                target: positiveFeedback
                property: "ejectState"
                value: window.ejectState
            }

            Connections {
                target: positiveFeedback
                function onVisibleChanged() {
                    overlayFocus.update()
                }
                function onEjectRequested() {
                    window.ejectBox()
                }
            }
        }

        Quick.Loader {
            id: negativeFeedbackLayer
            readonly property url screen: "NegativeFeedback.qml"

            Connections {
                target: negativeFeedback
                function onVisibleChanged() {
                    overlayFocus.update()
                }
            }
        }

        Quick.Loader {
            id: internetErrorLayer
            readonly property url screen: "InternetError.qml"

            Connections {
                target: internetErrorFeedback
                function onVisibleChanged() {
                    overlayFocus.update()
                }
            }
        }

        Quick.Loader {
            id: connectDeviceLayer
            readonly property url screen: "ConnectDevice.qml"

            Binding {
                target: connectDeviceView
                property: "ejectState"
                value: window.ejectState
            }

            Connections {
                target: connectDeviceView
                function onVisibleChanged() {
                    overlayFocus.update()
                }
            }
        }
    }

    // While overlays show, the topmost one holds the keyboard focus; once the
    // last one closes, the item that had the focus before gets it back. A
    // page's dialog is drawn above every overlay, so it comes first.
    QtObject {
        id: overlayFocus
        property Item before: null
        property bool held: false
        property Item dialog: null

        // from: where the focus was when the user asked for the dialog (a
        // menu may hold it by the time the dialog opens).
        function openDialog(panel, from) {
            if (!held) {
                before = from
                held = true
            }
            dialog = panel
            update()
        }

        function closeDialog(panel) {
            if (dialog === panel) {
                dialog = null
                update()
            }
        }

        function topmost() {
            if (dialog)
                return dialog
            var overlays = [connectDeviceView, internetErrorFeedback, negativeFeedback,
                            positiveFeedback, synchronize]
            for (var i = 0; i < overlays.length; ++i) {
                if (overlays[i] && overlays[i].visible)
                    return overlays[i]
            }
            return null
        }

        function within(item, ancestor) {
            for (var i = item; i; i = i.parent) {
                if (i === ancestor)
                    return true
            }
            return false
        }

        function update() {
            var top = topmost()
            if (top) {
                if (!held) {
                    before = window.activeFocusItem
                    held = true
                }
                top.takeFocus()
            } else if (held) {
                held = false
                var back = before
                before = null
                var page = stackView.currentItem
                if (back && back.visible && within(back, page))
                    back.forceActiveFocus()
                else
                    focusPage(page)
            }
        }
    }

    // Any mouse press ends keyboard use, and with it the focus rings; the
    // press itself goes on to whatever lies beneath.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: function (mouse) {
            Screens.Theme.keyboardInUse = false
            mouse.accepted = false
        }
    }

    Timer {
        interval: 5000
        running: true
        repeat: false
        onTriggered: showHomepage()
    }
}
