import QtQuick
import ZelkorPro

// A component whose text takes the tint each use gives it, pink where a use gives none.
Item {
    id: badge
    property color tint: AppPalette.pink
    Text { text: "-"; textFormat: Text.PlainText; color: DesignStyle.readableOnWindow(badge.tint) }
}
