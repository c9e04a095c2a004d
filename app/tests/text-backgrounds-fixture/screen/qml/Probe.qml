import QtQuick
import ZelkorPro

// A secondary line on a tinted strip, and a title on a control's own background: two pairs
// the check must name. Faded texts, by their own opacity or a group's, name the colour as
// drawn; an opacity that is no number cannot be measured and fails.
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
    Text { text: "-"; textFormat: Text.PlainText; color: DesignStyle.secondary; opacity: 0.55 }
    Item {
        opacity: 0.5
        Text { text: "-"; textFormat: Text.PlainText; color: DesignStyle.primary }
    }
    Text { text: "-"; textFormat: Text.PlainText; color: DesignStyle.primary; opacity: shown ? 1 : 0 }
    Text { text: "-"; textFormat: Text.PlainText; color: DesignStyle.primary; opacity: fade.value }
}
