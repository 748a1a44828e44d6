import QtQuick 2.4

SynchronizeForm {
    Connections {
        target: closeButton
        function onClicked() {
            // Hide at once; the queue decides whether the stop takes effect.
            syncStop()
            syncQueue.interrupt()
        }
    }
}
