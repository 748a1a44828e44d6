pragma Singleton
import QtQuick 2.4

// Numbers and sizes as the page's language writes them, for every document.
QtObject {
    function locale(language) {
        return Qt.locale(language === "el" ? "el_GR" : "en_GB")
    }

    function number(value, decimals, language) {
        return Number(value).toLocaleString(locale(language), "f", decimals)
    }

    // A size as the box's owner reads it: whole megabytes below a gigabyte,
    // tenths of a gigabyte above (decimal units, as on the box's packaging),
    // the unit kept on the number's line. Room on the box is rounded down
    // and room missing up, so neither is overstated; a little room rounded
    // down reads "less than 1 MB", never "0 MB".
    function size(bytes, language, roundUp) {
        var round = roundUp ? Math.ceil : Math.floor
        var megabytes = round(bytes / 1e6)
        if (megabytes === 0 && bytes > 0)
            return qsTr("less than 1\u00a0MB")
        if (megabytes < 1000)
            return number(megabytes, 0, language) + "\u00a0MB"
        return number(round(bytes / 1e8) / 10, 1, language) + "\u00a0GB"
    }

    // Megabytes of a transfer, with one decimal below ten so that small runs
    // still move.
    function megabytes(bytes, language) {
        var mb = Math.max(0, bytes) / 1000000
        return number(mb, mb > 0 && mb < 10 ? 1 : 0, language)
    }
}
