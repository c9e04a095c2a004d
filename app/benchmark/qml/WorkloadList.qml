import QtQuick
import QtQuick.Layouts
import ZelkorPro

// The workloads of a result: name, raw rate, the sample-variation badge and the score,
// each row followed by a divider. AI entries add a second line with the backend and the
// latencies, and a note when the score failed, was unsteady or met other work.
ColumnLayout {
    id: list

    property var workloads: []
    property color color: AppPalette.blue

    spacing: 8
    Layout.fillWidth: true

    Repeater {
        model: list.workloads
        ColumnLayout {
            id: entry
            required property var modelData
            Layout.fillWidth: true
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 3
                Layout.bottomMargin: entry.modelData.detail ? 0 : 3
                spacing: 8
                Text {
                    text: entry.modelData.name
                    textFormat: Text.PlainText
                    font.pixelSize: DesignStyle.subheadline
                    font.weight: entry.modelData.detail ? Font.Bold : Font.Normal
                    color: DesignStyle.primary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Text {
                    text: entry.modelData.rawText
                    textFormat: Text.PlainText
                    font.pixelSize: DesignStyle.caption
                    color: DesignStyle.secondary
                }
                Text {
                    objectName: "sampleBadge"
                    visible: entry.modelData.badge.length > 0
                    text: entry.modelData.badge
                    textFormat: Text.PlainText
                    font.pixelSize: DesignStyle.caption2
                    color: entry.modelData.unstable ? DesignStyle.readableOnWindow(AppPalette.orange) : DesignStyle.secondary
                    Accessible.name: entry.modelData.unstable ? qsTr("Unstable sample coefficient of variation")
                                                              : qsTr("Sample coefficient of variation")
                }
                Text {
                    text: entry.modelData.score
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignRight
                    Layout.preferredWidth: 50
                    font.pixelSize: DesignStyle.subheadline
                    font.bold: true
                    color: DesignStyle.readableOnWindow(list.color)
                }
            }
            RowLayout {
                visible: !!entry.modelData.detail
                Layout.fillWidth: true
                Layout.bottomMargin: 3
                Text {
                    text: entry.modelData.detail || ""
                    textFormat: Text.PlainText
                    font.pixelSize: DesignStyle.caption2
                    color: DesignStyle.secondary
                }
                Item { Layout.fillWidth: true }
                Text {
                    text: entry.modelData.latencies || ""
                    textFormat: Text.PlainText
                    font.pixelSize: DesignStyle.caption2
                    color: DesignStyle.secondary
                }
            }
            Text {
                objectName: "workloadNote"
                visible: !!entry.modelData.note
                text: entry.modelData.note || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.bottomMargin: 3
                font.pixelSize: DesignStyle.caption2
                color: DesignStyle.readableOnWindow(AppPalette.orange)
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Qt.rgba(1, 1, 1, 0.08)
            }
        }
    }
}
