import QtQuick
import ZelkorPro

// An icon drawn as a text item: a picture, whose faded uses are no text to measure.
Text {
    text: "-"
    textFormat: Text.PlainText
    color: palette.windowText
    Accessible.ignored: true
}
