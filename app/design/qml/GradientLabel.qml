import QtQuick
import QtQuick.Layouts
import ZelkorPro

// A coloured symbol chip followed by a title: the header of a section card.
RowLayout {
    id: label

    property string icon
    property string title
    property color color: AppPalette.accent
    property real chipSize: 24

    spacing: 8

    Rectangle {
        Layout.preferredWidth: label.chipSize
        Layout.preferredHeight: label.chipSize
        radius: 6
        color: DesignStyle.withOpacity(label.color, 0.12)

        SymbolIcon {
            anchors.centerIn: parent
            name: label.icon
            size: DesignStyle.subheadline * DesignStyle.symbolScale
            color: DesignStyle.symbolOnWindow(label.color)
        }
    }

    Text {
        text: label.title
        textFormat: Text.PlainText
        font.pixelSize: DesignStyle.headline
        font.weight: Font.Bold
        color: DesignStyle.primary
    }
}
