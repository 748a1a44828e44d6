import QtQuick 2.4
import "."

Item {
    width: 1024
    height: 768

    // No mouse area: clicks go through to the page beneath.
    Rectangle {
        id: rectangle
        x: 0
        y: 0
        width: 1024
        height: 768
        color: Theme.loadingVeil
    }

    AnimatedImage {
        id: image
        Accessible.ignored: true
        x: 443
        y: 315
        width: 138
        height: 138
        fillMode: Image.PreserveAspectFit
        source: "images/loading.gif"
    }
}
