import QtQuick 2.10
import QtQuick.Controls 2.3

ApplicationWindow {
    visible: true
    width: 1024
    height: 768
    title: "Minimal"

    Text {
        anchors.centerIn: parent
        text: "Hello"
    }
}
