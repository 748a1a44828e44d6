import QtQuick 2.4
import "."

Item {
    width: 1024
    height: 768

    Rectangle {
        id: rectangle
        x: 0
        y: 0
        width: 1024
        height: 768
        color: Theme.blue

        Rectangle {
            id: rectangle1
            x: 339
            width: 347
            height: 346
            color: Theme.transparent
            anchors.verticalCenter: parent.verticalCenter

            Image {
                id: fablemoor
                Accessible.ignored: true
                width: 318
                anchors.top: parent.top
                anchors.verticalCenter: parent.verticalCenter
                anchors.horizontalCenter: parent.horizontalCenter
                fillMode: Image.PreserveAspectFit
                source: "images/logo-fablemoor.png"
            }
        }

        Image {
            id: image
            Accessible.ignored: true
            x: 444
            y: 683
            width: 136
            height: 48
            fillMode: Image.PreserveAspectFit
            source: "images/logo-tarnwick.png"
        }
    }
}
