import QtQuick 2.4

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
    rectangle5.color: selectAll.containsMouse ? "#f5f5f5" : "#ffffff"
    rectangle6.visible: english.containsMouse
    rectangle7.visible: greek.containsMouse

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
