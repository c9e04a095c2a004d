import QtQuick
import QtQuick.Layouts
import ZelkorPro

// After a Run All: one card per engine of the pass, two to a row: its score, or "Failed"
// with the reason it ended without one.
BenchmarkResultFrame {
    id: view

    // {title, cards: [{icon, color, iconColor, title, score, caption, failed}]}
    property var result: ({})

    title: result.title || ""

    GridLayout {
        id: grid
        objectName: "engineGrid"
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 12
        rowSpacing: 12
        Repeater {
            model: view.result.cards || []
            EngineScoreCard {
                required property var modelData
                // Equal columns and equal heights in a row, whatever each card holds.
                Layout.preferredWidth: (grid.width - grid.columnSpacing) / 2
                Layout.minimumWidth: 0
                Layout.fillHeight: true
                icon: modelData.icon
                color: AppPalette[modelData.color]
                iconColor: AppPalette[modelData.iconColor]
                title: modelData.title
                score: modelData.score
                caption: modelData.caption
                captionLines: modelData.failed ? 4 : 2
            }
        }
    }
}
