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

    // One label column for all rows, wide enough for the longest label (within reason),
    // so a long category name is not cut and the bars still start together.
    readonly property real labelWidth: {
        let widest = 86
        for (let i = 0; i < bars.length; ++i)
            widest = Math.max(widest, Math.ceil(metrics.advanceWidth(bars[i].label || "")) + 2)
        return Math.min(widest, 180)
    }

    FontMetrics {
        id: metrics
        font.pixelSize: 12
        font.weight: Font.Medium
    }

    Repeater {
        model: list.bars
        BarRow {
            required property var modelData
            Layout.fillWidth: true
            label: modelData.label
            value: modelData.value
            fraction: modelData.fraction
            labelWidth: list.labelWidth
            color: list.color
        }
    }
}
