import QtQuick
import ZelkorPro

// An SF Symbols name drawn with the Material Icons font through the Symbols table.
// An unknown name shows a question mark and is reported once.
Text {
    id: icon

    property string name
    property real size: 14

    font.family: "Material Icons"
    font.pixelSize: size
    text: name.length > 0 ? Symbols.icon(name) : ""
    color: palette.windowText
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
