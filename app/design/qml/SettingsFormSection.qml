import QtQuick
import QtQuick.Layouts
import ZelkorPro

// One section of a grouped settings form: an optional header above a rounded box that
// holds the section's rows (SettingsFormRow or any item with Layout.fillWidth).
ColumnLayout {
    id: section

    property string header
    default property alias rows: box.data

    Layout.fillWidth: true
    spacing: 6

    Text {
        visible: section.header.length > 0
        Layout.leftMargin: 12
        text: section.header
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: DesignStyle.secondary
        Accessible.role: Accessible.Heading
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: box.implicitHeight
        radius: 10
        color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(1, 1, 1, 0.7)
        border.width: 1
        border.color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.07)

        ColumnLayout {
            id: box

            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
        }
    }
}
