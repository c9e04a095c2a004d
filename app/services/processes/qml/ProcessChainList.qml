import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The owning unit (when known) and the parent chain of a detail model, topmost first,
// each level indented under the one above; the process itself is emphasised.
ColumnLayout {
    id: list

    property ProcessDetailModel detail
    property real rowSpacing: 0
    property real rowPadding: 2

    spacing: 6

    RowLayout {
        visible: list.detail && list.detail.owningService.length > 0
        Layout.fillWidth: true
        spacing: 4
        SymbolIcon { name: "gearshape.2.fill"; size: 11; color: DesignStyle.symbolOnWindow(AppPalette.pink) }
        Label {
            Layout.fillWidth: true
            text: list.detail ? list.detail.owningService : ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.pixelSize: 11
            font.family: "monospace"
            font.weight: Font.Medium
            color: DesignStyle.readableOnWindow(AppPalette.pink)
        }
    }

    // A layout, not a positioner: a Column stacked these row layouts before they had
    // computed their heights, so the rows fell on top of each other and of the divider below.
    ColumnLayout {
        id: nodes
        objectName: "chainRows"
        Layout.fillWidth: true
        spacing: list.rowSpacing

        Repeater {
            model: list.detail ? list.detail.chain : []

            RowLayout {
                required property var modelData
                required property int index
                readonly property bool last: index + 1 === list.count

                objectName: "chainRow"
                Layout.fillWidth: true
                spacing: 6

                Label {
                    textFormat: Text.PlainText
                    visible: index >= 1
                    text: "   ".repeat(index) + "└─"
                    font.family: "monospace"
                    font.pixelSize: 11
                    color: DesignStyle.tertiary
                    topPadding: list.rowPadding
                    bottomPadding: list.rowPadding
                }
                // Its whole width while the row has room; elided only when the row
                // really is too narrow for it. The layout snaps widths to whole pixels,
                // so the fractional text width is rounded up: a width a fraction short
                // elided names that fit.
                Label {
                    objectName: "chainName"
                    Layout.fillWidth: true
                    Layout.minimumWidth: Math.min(Math.ceil(implicitWidth) + 1, 24)
                    Layout.preferredWidth: Math.ceil(implicitWidth) + 1
                    Layout.maximumWidth: Math.ceil(implicitWidth) + 1
                    text: modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.pixelSize: 12
                    font.weight: last ? Font.DemiBold : Font.Normal
                    color: last ? DesignStyle.primary : DesignStyle.secondary
                    topPadding: list.rowPadding
                    bottomPadding: list.rowPadding
                }
                Label {
                    text: String(modelData.pid)
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: DesignStyle.tertiary
                }
                SymbolIcon {
                    visible: modelData.parentExited
                    name: "bolt.fill"
                    size: 10
                    color: DesignStyle.symbolOnWindow(AppPalette.yellow)
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
    // The row count of the repeater, for the emphasis of the last row.
    readonly property int count: list.detail ? list.detail.chain.length : 0
}
