import QtQuick
import ZelkorPro

// An icon drawn as a text item: a symbol, measured at the 3:1 of graphics wherever it is
// used, faded or in a colour of the use's own.
Text {
    text: "-"
    textFormat: Text.PlainText
    color: palette.windowText
    Accessible.ignored: true
}
