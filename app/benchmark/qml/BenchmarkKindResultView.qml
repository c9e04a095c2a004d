import QtQuick
import QtQuick.Layouts
import ZelkorPro

// One GPU, disk or AI result: meta row, score card, comparison, the GPU's category bars,
// the workloads, and the AI's model-size estimates.
BenchmarkResultFrame {
    id: view

    // gpuResultData(), diskResultData() or aiResultData()
    property var result: ({})
    readonly property color kindColor: result.kind === "gpu" ? AppPalette.orange
                                     : result.kind === "ai" ? AppPalette.purple : AppPalette.teal

    title: result.title || ""

    ResultMetaRow { meta: view.result.meta || ({}) }

    SectionCard {
        title: view.result.scoreTitle || ""
        icon: view.result.scoreIcon || "cpu"
        iconColor: view.kindColor
        Layout.fillWidth: true
        HeroScore {
            objectName: "heroScore"
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            value: view.result.heroValue || ""
            unit: view.result.unit || ""
            caption: view.result.caption || ""
            color: view.result.heroInvalid ? AppPalette.red : view.kindColor
        }
        Text {
            objectName: "deviceLine"
            visible: !!view.result.device
            Layout.fillWidth: true
            text: view.result.device || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: DesignStyle.caption
            font.weight: view.result.deviceIsGPU ? Font.Normal : Font.DemiBold
            color: view.result.deviceIsGPU ? DesignStyle.secondary : DesignStyle.readableOnWindow(AppPalette.yellow)
        }
        StatStrip {
            visible: !!view.result.subScores
            Layout.fillWidth: true
            items: [
                StatItem { icon: "cpu"; color: AppPalette.blue; value: view.result.subScores ? view.result.subScores[0] : ""; label: "CPU" },
                StatItem { icon: "square.on.square"; color: AppPalette.orange; value: view.result.subScores ? view.result.subScores[1] : ""; label: "GPU" },
                StatItem { icon: "brain"; color: AppPalette.purple; value: view.result.subScores ? view.result.subScores[2] : ""; label: "ANE" }
            ]
        }
    }

    LeaderboardComparisonView {
        visible: !!view.result.metric
        title: view.result.comparisonTitle || ""
        iconColor: view.kindColor
        metric: view.result.metric || ""
        benchmarkVersion: view.result.version || ""
        myScore: view.result.myScore || 0
        runProcessors: (view.result.meta || {}).processors || 0
        runLimit: (view.result.meta || {}).processorLimit || ""
        runMachine: (view.result.meta || {}).machine || ""
    }

    SectionCard {
        visible: view.result.kind === "gpu"
        title: qsTr("Category Scores")
        icon: "chart.bar.fill"
        iconColor: AppPalette.orange
        Layout.fillWidth: true
        CategoryBarList {
            bars: view.result.categories || []
            color: AppPalette.orange
        }
    }

    SectionCard {
        title: view.result.testsTitle || ""
        icon: "list.bullet.rectangle"
        iconColor: view.kindColor
        Layout.fillWidth: true
        WorkloadList {
            workloads: view.result.workloads || []
            color: view.kindColor
        }
    }

    SectionCard {
        objectName: "capabilityCard"
        visible: view.result.kind === "ai"
        title: qsTr("LLM Capability")
        icon: "brain"
        iconColor: AppPalette.purple
        Layout.fillWidth: true
        RowLayout {
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                text: view.result.memoryText || ""
                font.pixelSize: DesignStyle.caption
                color: DesignStyle.secondary
            }
            Item { Layout.fillWidth: true }
            StatusBadge { text: qsTr("Experimental"); color: AppPalette.orange }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            Text { textFormat: Text.PlainText; text: qsTr("Max Model Size"); font.pixelSize: DesignStyle.body; color: DesignStyle.primary }
            Item { Layout.fillWidth: true }
            Text {
                textFormat: Text.PlainText
                text: view.result.maxModelText || ""
                font.pixelSize: DesignStyle.subheadline
                font.bold: true
                color: DesignStyle.primary
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.08) }
        Repeater {
            model: view.result.estimates || []
            ColumnLayout {
                id: estimate
                required property var modelData
                Layout.fillWidth: true
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    ColumnLayout {
                        spacing: 2
                        Text {
                            text: estimate.modelData.name
                            textFormat: Text.PlainText
                            font.pixelSize: DesignStyle.subheadline
                            color: DesignStyle.primary
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: estimate.modelData.params
                            font.pixelSize: DesignStyle.caption2
                            color: DesignStyle.secondary
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        textFormat: Text.PlainText
                        text: estimate.modelData.rate
                        font.pixelSize: DesignStyle.subheadline
                        font.bold: estimate.modelData.fits
                        color: DesignStyle.readableOnWindow(estimate.modelData.fits ? AppPalette.green : AppPalette.red)
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.08) }
            }
        }
    }
}
