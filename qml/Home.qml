import QtQuick 2.4
import QtQuick.Window 2.2
import "."

// The home page's behaviour. The page alone talks to the native objects:
// its tiles, the tile menu, the tooltip and the removal's confirmation
// report what the user asks through signals, and the page acts.
HomeForm {
    id: home

    sideFreeSpace.visible: boxFreeSpace >= 0
    sideFreeSpace.text: qsTr("%1 free").arg(Format.size(Math.max(0, boxFreeSpace),
                                                        selectedLanguage, false))
    sideRoomNeeded.visible: boxMissingSpace > 0 && !sideEjectStatus.visible
    sideRoomNeeded.text: qsTr("Needs %1 more room on the box").arg(
                             Format.size(boxMissingSpace, selectedLanguage, true))
    // The selection fits: how much it adds, and the room left afterwards.
    sideFits.visible: boxFreeSpace >= 0 && boxMissingSpace <= 0 && boxSelectionSpace > 0
                      && !sideEjectStatus.visible
    sideFits.text: qsTr("Selection %1 · fits\n%2 left")
                   .arg(Format.size(boxSelectionSpace, selectedLanguage, true))
                   .arg(Format.size(Math.max(0, boxFreeSpace - boxSelectionSpace),
                                    selectedLanguage, false))

    // Eject: offered while the box is there and nothing writes to it; its
    // outcome shows in the place of the room chips.
    sideEject.visible: boxEjectable && ejectState !== "ejecting" && ejectState !== "done"
                       && !removalShown
    sideEjectBackground.color: sideEject.containsMouse ? Theme.hoverGrey : Theme.white
    // "done": the box is gone, and the connect screen says it.
    sideEjectStatus.state: ejectState === "done" ? "" : ejectState

    // Pressed: the window asks for the box to be ejected.
    signal ejectRequested
    // The eject button had the keyboard focus when it went.
    property bool ejectHadFocus: false

    // The page's one tile menu, tooltip and removal confirmation, each made
    // when first needed.
    property TileMenu tileMenu: null
    property TileToolTip tileToolTip: null
    property RemoveFromBox removal: null
    property Item removalTile: null
    // The tile the pointer rests on or the keyboard is at.
    property Item pointedTile: null
    readonly property Item menuTile: tileMenu ? tileMenu.tile : null
    readonly property bool removalShown: removal !== null && removal.visible

    grid.delegate: Component {
        Character {
            id: tile
            menuOpen: home.menuTile === tile
            onMenuRequested: function (fromKeyboard) {
                home.openMenu(tile, fromKeyboard)
            }
            onRemovalRequested: home.askRemoval(tile, Window.activeFocusItem)
            onPointedAtChanged: home.point(tile, pointedAt)
            // A tile that comes into view is the next to be checked on the box.
            Component.onCompleted: home.preferCharacter(characterId)
            Component.onDestruction: home.tileGone(tile)
        }
    }

    Component {
        id: tileMenuComponent
        TileMenu {
            objectName: "boxMenu"
            onRemovalChosen: function (tile, returnFocus) {
                home.askRemoval(tile, returnFocus)
            }
        }
    }

    Component {
        id: tileToolTipComponent
        TileToolTip {
            objectName: "tileToolTip"
            page: home
            tile: home.pointedTile && !home.menuTile && !home.removalShown ? home.pointedTile
                                                                             : null
        }
    }

    Component {
        id: removalComponent
        RemoveFromBox {
            objectName: "removeFromBox"
            language: home.selectedLanguage
            onConfirmed: function (characterId) {
                home.remove(characterId)
            }
        }
    }

    function preferCharacter(characterId) {
        if (typeof boxInventory !== "undefined")
            boxInventory.preferCharacters([characterId])
    }

    function point(tile, on) {
        if (on) {
            pointedTile = tile
            if (!tileToolTip)
                tileToolTip = tileToolTipComponent.createObject(home)
        } else if (pointedTile === tile) {
            pointedTile = null
        }
    }

    function openMenu(tile, fromKeyboard) {
        if (!tileMenu)
            tileMenu = tileMenuComponent.createObject(home)
        tileMenu.openFor(tile, Window.activeFocusItem, fromKeyboard)
    }

    function askRemoval(tile, from) {
        if (!tile)
            return
        if (!removal)
            removal = removalComponent.createObject(home)
        if (removal.visible)
            return
        var plan = typeof boxInventory !== "undefined" ? boxInventory.removalPlan(tile.characterId)
                                                       : ({})
        removalTile = tile
        removal.characterId = tile.characterId
        removal.characterName = tile.title
        removal.characterImage = tile.image
        removal.files = plan.files || 0
        removal.bytes = plan.bytes || 0
        removal.returnFocus = from
        removal.open()
    }

    function remove(characterId) {
        removal.removing = typeof boxInventory !== "undefined"
                && boxInventory.removeCharacter(characterId)
        if (!removal.removing)
            removal.close()
    }

    // A list reloaded under an open menu or confirmation takes them with
    // its tile, unless the files are already going.
    function tileGone(tile) {
        if (pointedTile === tile)
            pointedTile = null
        if (tileMenu && tileMenu.tile === tile)
            tileMenu.close()
        if (removal && removal.visible && !removal.removing && removalTile === tile)
            removal.close()
    }

    Connections {
        target: typeof boxInventory === "undefined" ? null : boxInventory
        function onRemovalFinished(characterId, succeeded) {
            if (home.removal && home.removal.removing && home.removal.characterId === characterId) {
                home.removal.removing = false
                home.removal.close()
            }
        }
    }

    // Hover highlights.
    rectangle5.color: selectAll.containsMouse ? Theme.hoverGrey : Theme.white
    rectangle6.visible: english.containsMouse
    rectangle7.visible: greek.containsMouse

    // The page's controls in reading order, for Tab and Shift+Tab.
    readonly property var focusChain: [english, greek, grid, selectAll, textInput, synchronize,
        sideEject]

    // The first tile, or whatever on the page had the focus last.
    function takeFocus() {
        forceActiveFocus()
        if (!focusChain.some(function (item) { return item.activeFocus }))
            grid.forceActiveFocus()
    }

    function moveFocus(step) {
        // From nowhere in the chain, Tab starts at its beginning and
        // Shift+Tab at its end.
        // Controls not shown are passed over.
        var chain = focusChain.filter(function (item) { return item.visible })
        var at = step > 0 ? -1 : chain.length
        for (var i = 0; i < chain.length; ++i) {
            if (chain[i].activeFocus)
                at = i
        }
        var next = chain[(at + step + chain.length) % chain.length]
        next.forceActiveFocus(step > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    function showTile(index) {
        if (index < 0 || index >= grid.count)
            return
        grid.currentIndex = index
        grid.positionViewAtIndex(index, GridView.Contain)
    }

    // Space presses the focused control.
    function pressFocused() {
        if (english.activeFocus)
            translator.translate("en")
        else if (greek.activeFocus)
            translator.translate("el")
        else if (grid.activeFocus && grid.currentItem)
            grid.currentItem.toggle()
        else if (selectAll.activeFocus)
            characterModel.filterAllElements()
        else if (synchronize.activeFocus)
            userActions.verifySelected()
        else if (sideEject.activeFocus)
            ejectRequested()
        else
            return false
        return true
    }

    // Keys the focused control leaves unhandled end here. The code field
    // keeps its own (Space, Home, End, Ctrl+A) and passes Return on.
    Keys.onPressed: function (event) {
        var handled = true
        switch (event.key) {
        case Qt.Key_Tab:
            moveFocus((event.modifiers & Qt.ShiftModifier) ? -1 : 1)
            break
        case Qt.Key_Backtab:
            moveFocus(-1)
            break
        case Qt.Key_Left:
        case Qt.Key_Right:
        case Qt.Key_Up:
        case Qt.Key_Down:
            handled = grid.activeFocus
            if (handled) {
                var columns = Math.max(1, Math.floor(grid.width / grid.cellWidth))
                var steps = {}
                steps[Qt.Key_Left] = -1
                steps[Qt.Key_Right] = 1
                steps[Qt.Key_Up] = -columns
                steps[Qt.Key_Down] = columns
                showTile(grid.currentIndex + steps[event.key])
            }
            break
        case Qt.Key_Home:
        case Qt.Key_End:
            handled = grid.activeFocus
            if (handled)
                showTile(event.key === Qt.Key_Home ? 0 : grid.count - 1)
            break
        case Qt.Key_Space:
            handled = !event.isAutoRepeat && pressFocused()
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (!event.isAutoRepeat)
                userActions.verifySelected()
            break
        // The focused tile's context menu; Delete asks straight away.
        case Qt.Key_Menu:
            handled = !event.isAutoRepeat && grid.activeFocus && grid.currentItem !== null
                      && grid.currentItem.offerRemoval(true)
            break
        case Qt.Key_F10:
            handled = !event.isAutoRepeat && (event.modifiers & Qt.ShiftModifier) !== 0
                      && grid.activeFocus && grid.currentItem !== null
                      && grid.currentItem.offerRemoval(true)
            break
        case Qt.Key_Delete:
            handled = !event.isAutoRepeat && grid.activeFocus && grid.currentItem !== null
                      && grid.currentItem.askRemoval()
            break
        case Qt.Key_A:
            handled = (event.modifiers & Qt.ControlModifier) !== 0
            if (handled)
                characterModel.filterAllElements()
            break
        default:
            handled = false
        }
        if (handled) {
            Theme.keyboardInUse = true
            event.accepted = true
        }
    }

    Connections {
        target: english
        function onClicked() {
            translator.translate("en")
        }
    }

    Connections {
        target: greek
        function onClicked() {
            translator.translate("el")
        }
    }

    Connections {
        target: selectAll
        function onClicked() {
            characterModel.filterAllElements()
        }
    }

    Connections {
        target: synchronize
        function onClicked() {
            userActions.verifySelected()
        }
    }

    Connections {
        target: sideEject
        function onClicked() {
            ejectRequested()
        }
        // Pressed from the keyboard, the button goes while the box is
        // ejected: the focus returns to the tiles.
        function onActiveFocusChanged() {
            if (sideEject.activeFocus)
                home.ejectHadFocus = true
            else if (sideEject.visible)
                home.ejectHadFocus = false
        }
        function onVisibleChanged() {
            // A hidden item keeps the focus it had: hand it on.
            if (!sideEject.visible && home.ejectHadFocus) {
                home.ejectHadFocus = false
                grid.forceActiveFocus()
            }
        }
    }

    // Only edits by the user: textEdited is not emitted for changes made by
    // program.
    Connections {
        target: textInput
        function onTextEdited() {
            userActions.updateJokerCode(textInput.text)
        }
    }
}
