import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The five busiest groups of one tray-panel section, or its waiting text.
ColumnLayout {
    id: list

    property var rows: []
    property MenuBarPanelModel model
    property color valueColor: AppPalette.blue
    property int valueWidth: 42
    property string waitingText

    Layout.fillWidth: true
    spacing: 5

    Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        visible: list.rows.length === 0
        topPadding: 2
        bottomPadding: 2
        text: list.waitingText
        font.pixelSize: 10
        color: DesignStyle.secondary
    }
    // Counted: rows update in place each refresh instead of being rebuilt in the layout.
    Repeater {
        model: list.rows.length
        PanelGroupRow {
            required property int index
            group: list.rows[index] || ({})
            model: list.model
            valueColor: list.valueColor
            valueWidth: list.valueWidth
        }
    }
}
