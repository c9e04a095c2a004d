import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The top-processes card: the busiest application groups by CPU or memory, in the
// steady order of its own ranking model, standing still while the pointer is over the
// rows; a row that changes place slides there. A click on a row explains why that
// process runs.
ZelkorCard {
    id: card

    // The sensor monitor whose snapshots feed the card.
    property SensorMonitorModel monitor
    property int rowLimit: 12

    readonly property string sortRaw: sortStore.value
    readonly property bool byMemory: sortRaw === "memory"

    padding: 16

    ProcessRankingModel {
        id: ranks
        monitor: card.monitor
        held: rowsHover.hovered
    }

    QtObject {
        id: sortStore
        property string value: Defaults.stringValue("pro.processSort", "cpu")
    }
    Connections {
        target: Defaults
        function onValueChanged(key) {
            if (key === "pro.processSort")
                sortStore.value = Defaults.stringValue("pro.processSort", "cpu")
        }
    }

    // The rows, each told only of the figures that changed.
    ProcessGroupRows {
        id: rowModel
        ranking: ranks
        sort: card.sortRaw
        limit: card.rowLimit
    }
    readonly property int rowCount: rowModel.count
    // The group of a row in the shape of ProcessRankingModel.groupMap.
    function group(row) { return rowModel.group(row) }

    contentItem: ColumnLayout {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            SymbolIcon { name: "chart.bar.fill"; size: 13; color: DesignStyle.primary }
            Label {
                textFormat: Text.PlainText
                text: qsTr("Top Processes")
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: DesignStyle.primary
            }
            Item { Layout.fillWidth: true }
            SegmentedPicker {
                options: [qsTr("CPU"), qsTr("Memory")]
                currentIndex: card.byMemory ? 1 : 0
                onActivated: index => Defaults.setString("pro.processSort", index === 1 ? "memory" : "cpu")
            }
        }

        // Each row stays with its group and is placed by its rank, so a group that
        // moves past another slides to its new place (at once with reduced motion).
        Item {
            id: rowsColumn
            objectName: "processRows"
            readonly property int rowPitch: 26
            Layout.fillWidth: true
            implicitHeight: Math.max(0, card.rowCount * rowPitch - 2)

            HoverHandler { id: rowsHover }

            // Rows update in place each sample and keep their hover state.
            Repeater {
                model: rowModel

                ProcessRow {
                    id: processRow
                    required property var model
                    readonly property real place: model.rank * rowsColumn.rowPitch
                    width: rowsColumn.width
                    // The slide sets the row's place once per whole pixel, on the clock the
                    // rings and bars ease on: an animation of `y` set it every tick, so a
                    // sample that reordered the rows drew some ten frames of sub-pixel moves
                    // of its own beside the ones the gauges drew.
                    y: slide.value
                    onPlaceChanged: {
                        if (DesignStyle.reduceMotion || !processRow.visible) slide.jumpTo(place)
                        else slide.moveTo(place)
                    }
                    Component.onCompleted: slide.jumpTo(place)
                    PixelEase {
                        id: slide
                        // It moves after every sample: two frames for each move (most of the way with the
                        // sample, the rest on the next step all eases share), not one per pixel.
                        steps: 2
                        shown: processRow.visible
                        duration: 300
                        // Easing.OutCubic, 1 - (1 - t)^3, as a cubic Bézier.
                        bezierCurve: [1 / 3, 1, 2 / 3, 1, 1, 1]
                        pixelsPerUnit: 1
                    }
                    byMemory: card.byMemory
                    groupName: model.groupName
                    bundlePath: model.bundlePath
                    applicationId: model.applicationId
                    executable: model.executable
                    processCount: model.processCount
                    cpuText: model.cpuText
                    memoryText: model.memoryText
                    firstPid: model.firstPid
                    firstStartTicks: model.firstStartTicks
                    membersText: model.membersText
                }
            }
        }
    }
}
