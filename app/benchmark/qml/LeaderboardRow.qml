import QtQuick
import QtQuick.Layouts
import ZelkorPro

// One bar of the comparison card: the label over a capsule bar filled to `fraction` and
// the value in a 64-wide column. The highlighted rows (this run, this configuration) fill
// with the accent gradient.
ColumnLayout {
    id: row

    property string label
    property string value
    property real fraction: 0
    property color color: AppPalette.blue
    property bool highlighted: false
    property bool dimmed: false

    spacing: 4
    Layout.fillWidth: true
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ", " + value

    Text {
        Layout.fillWidth: true
        text: row.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: row.highlighted ? Font.DemiBold : Font.Medium
        color: row.highlighted ? DesignStyle.primary
                               : row.dimmed ? DesignStyle.dimmed : DesignStyle.secondary
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Item {
            id: track
            Layout.fillWidth: true
            implicitHeight: 14
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: DesignStyle.withOpacity(DesignStyle.primary, 0.06)
            }
            Rectangle {
                objectName: "comparisonFill"
                height: parent.height
                width: track.width * Math.max(0, Math.min(1, row.fraction))
                radius: height / 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: row.highlighted ? AppPalette.pink : row.color }
                    GradientStop {
                        position: 1
                        color: DesignStyle.withOpacity(row.highlighted ? AppPalette.pink : row.color, 0.7)
                    }
                }
            }
        }
        Text {
            Layout.preferredWidth: 64
            horizontalAlignment: Text.AlignRight
            text: row.value
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.bold: true
            color: row.highlighted ? DesignStyle.primary : DesignStyle.secondary
        }
    }
}
