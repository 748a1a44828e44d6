import QtQuick 2.10
import QtQuick.Controls 2.3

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
}
