import QtQuick
import QtQuick.Layouts
import ZelkorPro

// After a Run All: one card per engine of the pass, two to a row: its score, or "Failed"
// with the reason it ended without one.
BenchmarkResultFrame {
    id: view

    // {title, cards: [{icon, color, iconColor, title, score, caption, failed, wholeCaption}]}
    property var result: ({})

    title: result.title || ""

    // A positioner rather than a grid layout: a card's height follows its wrapped reason,
    // which a layout measured before the text had its width, and kept.
    Item {
        Layout.fillWidth: true
        implicitHeight: grid.height

        Grid {
            id: grid
            objectName: "engineGrid"
            width: view.contentWidth
            columns: 2
            columnSpacing: 12
            rowSpacing: 12
            readonly property real cellWidth: Math.max(0, (width - columnSpacing) / 2)
            Repeater {
                id: cards
                model: view.result.cards || []
                EngineScoreCard {
                    required property var modelData
                    required property int index
                    // Equal columns and equal heights in a row, whatever each card holds.
                    readonly property Item partner: cards.count > (index ^ 1) ? cards.itemAt(index ^ 1) : null
                    width: grid.cellWidth
                    height: Math.max(implicitHeight, partner ? partner.implicitHeight : 0)
                    icon: modelData.icon
                    color: AppPalette[modelData.color]
                    iconColor: AppPalette[modelData.iconColor]
                    title: modelData.title
                    score: modelData.score
                    caption: modelData.caption
                    wholeCaption: modelData.wholeCaption === true
                }
            }
        }
    }
}
