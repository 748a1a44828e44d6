import QtQuick 2.4

SynchronizeForm {
    Connections {
        target: closeButton
        function onClicked() {
            // Hide at once; the run stops at whatever stage it is in.
            syncStop()
            userActions.interruptSync()
        }
    }
}
