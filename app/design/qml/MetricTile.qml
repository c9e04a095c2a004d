import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// A compact tile: a small label (with an optional symbol) above a large value in `color`.
// The value stays on one line, shrinking to 0.6 of its size before it is cut. Takes the
// whole width offered.
Control {
    id: tile

    property string label
    // Already formatted by the caller.
    property string value
    // Symbol name shown before the label; empty for none.
    property string icon
    property color color: AppPalette.accent

    Layout.fillWidth: true
    // Tiles side by side share the width equally, whatever their texts.
    Layout.preferredWidth: 1
    padding: 10

    background: Rectangle {
        radius: 12
        color: DesignStyle.withOpacity(DesignStyle.primary, 0.045)
        border.width: 0.5
        border.color: DesignStyle.withOpacity(DesignStyle.primary, 0.05)
    }

    contentItem: ColumnLayout {
        spacing: 6

        RowLayout {
            spacing: 4

            SymbolIcon {
                visible: tile.icon.length > 0
                name: tile.icon
                size: DesignStyle.caption2 * DesignStyle.symbolScale
                color: DesignStyle.symbolOnWindow(tile.color)
            }

            Text {
                Layout.fillWidth: true
                text: tile.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: DesignStyle.caption
                font.weight: Font.Medium
                color: DesignStyle.secondary
            }
        }

        Text {
            Layout.fillWidth: true
            text: tile.value
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(DesignStyle.title3 * 0.6)
            font.pixelSize: DesignStyle.title3
            font.weight: Font.Bold
            // The tile's colour as far as it reads at 4.5:1 (a yellow one would not).
            color: DesignStyle.readableOnWindow(tile.color)
        }
    }
}
