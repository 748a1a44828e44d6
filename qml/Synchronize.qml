import QtQuick 2.4

SynchronizeForm {
    // What the detail line tells: "" (nothing), "checking" or "download".
    property string detailStage: ""
    // Files being checked; the share checked so far is the bar's.
    property int checkingTotal: 0
    // The numbers of the download: file, files, bytesDone, bytesTotal,
    // timeLeft and, where known, name; between two tries of a file, retryIn
    // (seconds) and retryReason ("connection" or "service").
    property var downloadNumbers: ({})
    // The window's language, for the numbers' format.
    property string language: "en"

    detail.text: detailLine()
    note.visible: detailStage === "download"

    function number(value, decimals) {
        return Number(value).toLocaleString(Qt.locale(language === "el" ? "el_GR" : "en_GB"),
                                            "f", decimals)
    }

    // Megabytes, with one decimal below ten so that small runs still move.
    function megabytes(bytes) {
        var mb = Math.max(0, bytes) / 1000000
        return number(mb, mb > 0 && mb < 10 ? 1 : 0)
    }

    function detailLine() {
        if (detailStage === "checking") {
            var checked = Math.min(checkingTotal, Math.round(progress * checkingTotal / 100))
            if (checkingTotal === 1)
                return qsTr("Checking the box: %1 of 1 file").arg(number(checked, 0))
            return qsTr("Checking the box: %1 of %2 files").arg(number(checked, 0)).arg(
                        number(checkingTotal, 0))
        }
        if (detailStage !== "download")
            return ""
        var n = downloadNumbers
        var parts = []
        if (n.name)
            parts.push(n.name)
        parts.push(qsTr("file %1 of %2").arg(number(n.file, 0)).arg(number(n.files, 0)))
        // Between two tries of a file: why, and the seconds left.
        if (n.retryIn > 0) {
            parts.push(n.retryReason === "service"
                       ? qsTr("the service is busy, trying again in %1 s").arg(number(n.retryIn, 0))
                       : qsTr("connection lost, trying again in %1 s").arg(number(n.retryIn, 0)))
            return parts.join(" · ")
        }
        parts.push(qsTr("%1 of %2 MB").arg(megabytes(n.bytesDone)).arg(megabytes(n.bytesTotal)))
        if (n.timeLeft)
            parts.push(qsTr("%1 left").arg(n.timeLeft))
        return parts.join(" · ")
    }

    // Hide at once; the run stops at whatever stage it is in.
    function close() {
        syncStop()
        userActions.interruptSync()
    }

    // Return does not stop a run: it is the key that started it.
    onButtonPressed: close()
    onCancelled: close()

    Connections {
        target: closeButton
        function onClicked() {
            close()
        }
    }
}
