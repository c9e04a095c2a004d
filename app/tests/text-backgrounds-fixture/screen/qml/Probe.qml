import QtQuick
import ZelkorPro

// A secondary line on a tinted strip, and a title on a control's own background: two pairs
// the check must name.
Item {
    Rectangle {
        color: Qt.rgba(AppPalette.yellow.r, AppPalette.yellow.g, AppPalette.yellow.b, 0.3)
        Column {
            Text { text: "-"; textFormat: Text.PlainText; color: palette.placeholderText }
        }
    }
    ZelkorButton {
        background: Rectangle { color: AppPalette.accent }
        contentItem: Text {
            text: "-"
            textFormat: Text.PlainText
            color: enabled
                   ? DesignStyle.primary : DesignStyle.dimmed
        }
    }
}
