import QtQuick 2.4
import "."

HomeForm {
    // A size as the box's owner reads it, in the language's number format:
    // whole megabytes below a gigabyte, tenths of a gigabyte above (decimal
    // units, as on the box's packaging), the unit kept on the number's line.
    // Free room is rounded down and missing room up, so neither is
    // overstated.
    function sizeText(bytes, roundUp) {
        var locale = Qt.locale(selectedLanguage)
        var round = roundUp ? Math.ceil : Math.floor
        var megabytes = round(bytes / 1e6)
        if (megabytes < 1000)
            return Number(megabytes).toLocaleString(locale, 'f', 0) + "\u00a0MB"
        return Number(round(bytes / 1e8) / 10).toLocaleString(locale, 'f', 1) + "\u00a0GB"
    }

    sideFreeSpace.visible: boxFreeSpace >= 0
    sideFreeSpace.text: qsTr("%1 free").arg(sizeText(Math.max(0, boxFreeSpace), false))
    sideRoomNeeded.visible: boxMissingSpace > 0
    sideRoomNeeded.text: qsTr("Needs %1 more room on the box").arg(sizeText(boxMissingSpace, true))

    // Hover highlights.
    rectangle5.color: selectAll.containsMouse ? Theme.hoverGrey : Theme.white
    rectangle6.visible: english.containsMouse
    rectangle7.visible: greek.containsMouse

    // The page's controls in reading order, for Tab and Shift+Tab.
    readonly property var focusChain: [english, greek, grid, selectAll, textInput, synchronize]

    // The first tile, or whatever on the page had the focus last.
    function takeFocus() {
        forceActiveFocus()
        if (!focusChain.some(function (item) { return item.activeFocus }))
            grid.forceActiveFocus()
    }

    function moveFocus(step) {
        // From nowhere in the chain, Tab starts at its beginning and
        // Shift+Tab at its end.
        var at = step > 0 ? -1 : focusChain.length
        for (var i = 0; i < focusChain.length; ++i) {
            if (focusChain[i].activeFocus)
                at = i
        }
        var next = focusChain[(at + step + focusChain.length) % focusChain.length]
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

    // Only edits by the user: textEdited is not emitted for changes made by
    // program.
    Connections {
        target: textInput
        function onTextEdited() {
            userActions.updateJokerCode(textInput.text)
        }
    }
}
