import QtQuick
import QtQuick.Controls

// A menu entry whose title is drawn as plain text, for titles that are not fixed interface
// strings (a process's name, a choice a model supplies): the style's label would guess the
// format and draw markup in a name as markup.
MenuItem {
    id: control

    contentItem: Text {
        leftPadding: control.checkable && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.checkable && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.highlighted ? control.palette.highlightedText : control.palette.windowText
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
