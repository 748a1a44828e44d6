import QtQuick 2.4

HomeForm {
    Connections {
        target: english
        function onClicked() {
            translator.translate("en")
        }
    }

    Connections {
        target: english
        function onEntered() {
            rectangle6.visible = true
        }
    }

    Connections {
        target: english
        function onExited() {
            rectangle6.visible = false
        }
    }

    Connections {
        target: greek
        function onClicked() {
            translator.translate("el")
        }
    }

    Connections {
        target: greek
        function onEntered() {
            rectangle7.visible = true
        }
    }

    Connections {
        target: greek
        function onExited() {
            rectangle7.visible = false
        }
    }

    Connections {
        target: selectAll
        function onClicked() {
            characterModel.filterAllElements()
        }
    }

    Connections {
        target: selectAll
        function onEntered() {
            rectangle5.color = "#f5f5f5"
        }
    }

    Connections {
        target: selectAll
        function onExited() {
            rectangle5.color = "#ffffff"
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
