import QtQuick
import QtQuick.Controls

// A push button whose title is drawn as plain text. The style's own label guesses the
// format, so a title that carries a name from outside ("<img src=a.png>") would be drawn
// as markup; any button whose title is not a fixed interface string is this one.
Button {
    id: control

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
