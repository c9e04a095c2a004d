import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The inspector's bottom strip: the figure tiles of the domain shown and, for the
// selected row, its name with end and reveal.
Rectangle {
    id: strip

    property SystemInspectorScreen screen

    color: palette.window
    implicitHeight: 44

    Rectangle { width: parent.width; height: 1; color: DesignStyle.withOpacity(DesignStyle.secondary, 0.25) }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 16

        // By count, not by the list: a new list of the same length keeps the tiles, and
        // only a figure that changed is laid out again (the figures change every sample).
        Repeater {
            model: strip.screen ? strip.screen.summaryTiles.length : 0
            Column {
                required property int index
                readonly property var tile: strip.screen ? strip.screen.summaryTiles[index] : undefined
                Layout.minimumWidth: Math.max(tile ? tile.minWidth : 0, implicitWidth)
                spacing: 1
                Text {
                    text: parent.tile ? parent.tile.label : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: DesignStyle.secondary
                }
                Text {
                    objectName: "tileValue"
                    text: parent.tile ? parent.tile.value : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: !parent.tile || parent.tile.color === "primary" ? DesignStyle.primary
                                                                          : DesignStyle.readableOnWindow(AppPalette[parent.tile.color])
                }
            }
        }

        Item { Layout.fillWidth: true }

        Rectangle {
            visible: strip.screen !== null && strip.screen.hasQuickActions
            implicitWidth: 1
            implicitHeight: 14
            color: DesignStyle.withOpacity(DesignStyle.secondary, 0.35)
        }
        Text {
            visible: strip.screen !== null && strip.screen.hasQuickActions
            Layout.maximumWidth: 220
            text: strip.screen ? strip.screen.quickName : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            font.weight: Font.Medium
            color: DesignStyle.primary
        }
        ZelkorButton {
            objectName: "quickTerminate"
            visible: strip.screen !== null && strip.screen.hasQuickActions && strip.screen.quickCanTerminate
            text: qsTr("终止")
            font.pixelSize: 10
            padding: 2
            leftPadding: 8
            rightPadding: 8
            onClicked: strip.screen.quickTerminate()
        }
        ZelkorButton {
            visible: strip.screen !== null && strip.screen.hasQuickActions && strip.screen.quickBundlePath.length > 0
            text: qsTr("访达")
            font.pixelSize: 10
            padding: 2
            leftPadding: 8
            rightPadding: 8
            onClicked: strip.screen.quickReveal()
        }
    }
}
