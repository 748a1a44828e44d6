import QtQuick 2.10
import QtQuick.Controls 2.3

// A main window that cannot be created: the engine reports a null object.
ApplicationWindow {
    visible: true
    width: noSuchContextProperty.width
    NoSuchType {}
}
