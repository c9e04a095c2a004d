import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The community comparison of a result: this run first, then the median of machines of
// this model and configuration, then other devices' medians. It fetches the figures
// itself whenever its metric or version changes; server texts are shown as plain text.
SectionCard {
    id: card

    property string metric
    property string benchmarkVersion
    property real myScore: 0
    // The processors the run had, from its record, what held it below the machine, and
    // the machine the record names.
    property int runProcessors: 0
    property string runLimit: ""
    property string runMachine: ""

    icon: "chart.bar.fill"
    Layout.fillWidth: true

    LeaderboardComparisonModel {
        id: comparison
        metric: card.metric
        benchmarkVersion: card.benchmarkVersion
        myScore: card.myScore
        runProcessors: card.runProcessors
        runLimit: card.runLimit
        runMachine: card.runMachine
    }

    LeaderboardRow {
        objectName: "thisRunRow"
        label: comparison.thisRow.label || ""
        value: comparison.thisRow.value || ""
        fraction: comparison.thisRow.fraction || 0
        color: card.iconColor
        highlighted: true
    }
    ZelkorBusyIndicator {
        visible: comparison.loadState === 0
        running: visible
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredHeight: 28
    }
    Text {
        textFormat: Text.PlainText
        objectName: "comparisonFailed"
        visible: comparison.loadState === 2
        text: qsTr("Couldn't load community scores")
        font.pixelSize: DesignStyle.caption
        color: DesignStyle.secondary
    }
    component GroupHeader: RowLayout {
        property string title
        property string subtitle
        Layout.fillWidth: true
        Layout.topMargin: 8
        Text {
            textFormat: Text.PlainText
            text: parent.title
            font.pixelSize: DesignStyle.subheadline
            font.bold: true
            color: DesignStyle.primary
        }
        Item { Layout.fillWidth: true }
        Text {
            text: parent.subtitle
            textFormat: Text.PlainText
            font.pixelSize: DesignStyle.caption2
            color: DesignStyle.secondary
        }
    }
    GroupHeader {
        visible: comparison.loadState === 1 && comparison.mineSubtitle.length > 0
        title: qsTr("Same Model & Configuration")
        subtitle: comparison.mineSubtitle
    }
    LeaderboardRow {
        objectName: "mineRow"
        visible: comparison.loadState === 1 && comparison.mineSubtitle.length > 0
        label: comparison.mineRow.label || ""
        value: comparison.mineRow.value || ""
        fraction: comparison.mineRow.fraction || 0
        color: card.iconColor
        highlighted: true
    }
    GroupHeader {
        visible: comparison.loadState === 1 && comparison.otherRows.length > 0
        title: qsTr("Other Devices")
        subtitle: comparison.othersSubtitle
    }
    Repeater {
        model: comparison.loadState === 1 ? comparison.otherRows : []
        LeaderboardRow {
            required property var modelData
            label: modelData.label
            value: modelData.value
            fraction: modelData.fraction
            color: card.iconColor
            dimmed: true
        }
    }
}
