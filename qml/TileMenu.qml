import QtQuick 2.4
import QtQuick.Controls 2.3
import "."

// The page's one tile menu: "Remove from the box" for the tile it opened
// over. Left without a choice, the focus goes back where it was.
Menu {
    id: menu
    // The tile it is open for, and where the focus was before it took it.
    property Item tile: null
    property Item returnFocus: null
    property bool choosing: false

    signal removalChosen(Item tile, Item returnFocus)

    font.family: Theme.condensedFont
    font.pixelSize: 16

    function openFor(forTile, from, fromKeyboard) {
        tile = forTile
        returnFocus = from
        parent = forTile
        if (fromKeyboard) {
            popup(forTile, 65, 65)
            currentIndex = 0
        } else {
            popup()
        }
    }

    onClosed: {
        if (!choosing && returnFocus && returnFocus.visible)
            returnFocus.forceActiveFocus()
        choosing = false
        tile = null
        returnFocus = null
    }

    MenuItem {
        id: removeItem
        objectName: "removeMenuItem"
        text: qsTr("Remove from the box")
        // Without these the item is missing from the accessible tree.
        Accessible.role: Accessible.MenuItem
        Accessible.name: text
        onTriggered: {
            menu.choosing = true
            menu.removalChosen(menu.tile, menu.returnFocus)
        }

        FocusRing {
            shown: removeItem.activeFocus || removeItem.highlighted
            inset: 3
        }
    }
}
