import QtQuick
import QtQuick.Layouts
import ZelkorPro

// One row of a settings form section: a title (and an optional second line in caption size
// and the secondary colour) on the leading side, the row's controls on the trailing side.
// Every row but the section's first is separated from the one above by a hairline.
Item {
    id: row

    property string title
    property string subtitle
    property bool first: false
    default property alias controls: trailing.data

    Layout.fillWidth: true
    implicitHeight: Math.max(38, content.implicitHeight + 18)

    Rectangle {
        visible: !row.first
        x: 12
        width: row.width - 24
        height: 1
        color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.07)
    }

    RowLayout {
        id: content

        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 12
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Text {
                visible: row.title.length > 0
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: palette.windowText
            }

            Text {
                visible: row.subtitle.length > 0
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: DesignStyle.secondary
            }
        }

        RowLayout {
            id: trailing

            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            spacing: 8
        }
    }
}
