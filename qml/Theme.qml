pragma Singleton
import QtQuick 2.4

// The design's colours and fonts, in one place for every document, and
// whether keyboard focus is to be drawn.
QtObject {
    readonly property color blue: "#009ccf"
    readonly property color lightBlue: "#37bfe9"
    readonly property color pressedBlue: "#007fa8"
    readonly property color darkBlue: "#0f5281"
    readonly property color barBlue: "#2173be"
    readonly property color white: "#ffffff"
    readonly property color hoverGrey: "#f5f5f5"
    // The edge of the progress bars' track: 3.4:1 against the white panel,
    // so the length still to go can be seen.
    readonly property color trackEdge: "#4a90d0"
    readonly property color veil: "#0a3c5f"
    readonly property color success: "#91cf00"
    readonly property color failure: "#ff0000"
    readonly property color transparent: "#00000000"
    // The hover highlight of the language buttons, the loading veil and the
    // side panel's gradient.
    readonly property color highlight: "#33ffffff"
    readonly property color loadingVeil: "#4cffffff"
    readonly property color sideTop: "#d2005e"
    readonly property color sideBottom: "#e68164"
    // The side panel's warning chip: dark brown on amber.
    readonly property color warningText: "#7c2d12"
    readonly property color warningChip: "#fff3cd"
    readonly property color warningBorder: "#b45309"
    // The side panel's chip for a selection that fits: dark green on mint.
    readonly property color fitsText: "#14532d"
    readonly property color fitsChip: "#e8f8ec"
    readonly property color fitsBorder: "#15803d"
    // A destructive action: dark red on white (6.5:1), white on dark red
    // while hovered.
    readonly property color danger: "#b91c1c"
    // The focus ring: a navy core between white edges, so that one of the
    // two reaches 3:1 against any background of the design (white, the
    // blues, the sky, the side panel's pinks).
    readonly property color focusCore: "#0b2a44"
    readonly property color focusEdge: "#ffffff"

    readonly property string scriptFont: scriptLoader.name
    readonly property string condensedFont: condensedLoader.name
    readonly property string regularFont: regularLoader.name

    // True from a navigation key until the next mouse press: focus rings
    // show only for someone using the keyboard.
    property bool keyboardInUse: false

    readonly property FontLoader scriptLoader: FontLoader {
        source: "qrc:/fonts/OrvaFontScriptPro.ttf"
    }
    readonly property FontLoader condensedLoader: FontLoader {
        source: "qrc:/fonts/OrvaFontCondPro-Semibold.ttf"
    }
    readonly property FontLoader regularLoader: FontLoader {
        source: "qrc:/fonts/OrvaFontPro-Regular.ttf"
    }
}
