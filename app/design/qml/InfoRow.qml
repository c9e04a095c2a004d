import QtQuick
import QtQuick.Layouts
import ZelkorPro

// One fact of a card: an optional symbol in a 16-wide column (so labels of rows with symbols
// line up), the label in the secondary colour, and the value pushed to the trailing edge.
// Texts are shown as given.
RowLayout {
    id: row

    property string label
    property string value
    // Symbol name shown before the label; empty for none.
    property string icon

    spacing: 8

    SymbolIcon {
        visible: row.icon.length > 0
        Layout.preferredWidth: 16
        name: row.icon
        size: DesignStyle.caption * DesignStyle.symbolScale
        color: DesignStyle.secondary
    }

    Text {
        text: row.label
        textFormat: Text.PlainText
        font.pixelSize: DesignStyle.subheadline
        color: DesignStyle.secondary
    }

    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 8
    }

    Text {
        text: row.value
        textFormat: Text.PlainText
        font.pixelSize: DesignStyle.body
        color: DesignStyle.primary
    }
}
