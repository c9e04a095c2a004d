import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// Each slice's share of the whole as a segment of one bar, with a legend below.
ColumnLayout {
    id: shareBar

    // Maps with label, bytes, bytesText and color (empty: the text colour).
    property var slices: []
    readonly property real total: {
        let sum = 0
        for (const s of slices) sum += s.bytes
        return sum < 1 ? 1 : sum
    }

    spacing: 8

    Item {
        Layout.fillWidth: true
        implicitHeight: 10
        clip: true

        Rectangle {
            id: clipShape
            anchors.fill: parent
            radius: 4
            color: "transparent"
            clip: true

            Row {
                spacing: 1
                Repeater {
                    model: shareBar.slices
                    Rectangle {
                        required property var modelData
                        height: 10
                        width: Math.max(2, clipShape.width * modelData.bytes / shareBar.total)
                        color: modelData.color !== "" ? modelData.color : palette.windowText
                    }
                }
            }
        }
    }

    Flow {
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: shareBar.slices
            Row {
                required property var modelData
                width: Math.max(120, implicitWidth)
                spacing: 5
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 7
                    height: 7
                    radius: 3.5
                    color: modelData.color !== "" ? modelData.color : palette.windowText
                }
                Text {
                    text: modelData.label
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: palette.placeholderText
                }
                Text {
                    text: modelData.bytesText
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: DesignStyle.dimmed
                }
            }
        }
    }
}
