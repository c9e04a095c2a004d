import QtQuick
import QtQuick.Layouts
import ZelkorPro

// The category score bars of a result: one BarRow per {label, value, fraction}.
ColumnLayout {
    id: list

    property var bars: []
    property color color: AppPalette.blue

    spacing: 10
    Layout.fillWidth: true

    Repeater {
        model: list.bars
        BarRow {
            required property var modelData
            Layout.fillWidth: true
            label: modelData.label
            value: modelData.value
            fraction: modelData.fraction
            color: list.color
        }
    }
}
