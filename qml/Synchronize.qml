import QtQuick 2.4

SynchronizeForm {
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
