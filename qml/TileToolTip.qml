import QtQuick 2.4
import QtQuick.Controls 2.3
import QtQuick.Window 2.2
import "."

// The page's one tooltip: over the tile the pointer rests on, or the tile
// with the keyboard focus, it names the character and says in words what
// its badge shows.
ToolTip {
    // The tile it is about; none: hidden.
    property Character tile: null
    // Where it waits while no tile is named (a popup needs a window).
    property Item page: null

    parent: tile ? tile : page
    // A tile the view is still placing has no window yet.
    visible: tile !== null && tile.Window.window !== null && text !== ""
    // Keyboard focus moves on purpose: no wait.
    delay: tile && !tile.button.containsMouse ? 0 : 600
    font.family: Theme.condensedFont
    font.pixelSize: 15
    text: !tile ? "" : tile.title === "" ? tile.boxStateText
        : tile.boxStateText === "" ? tile.title : tile.title + "\n" + tile.boxStateText
}
