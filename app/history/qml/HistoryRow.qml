import QtQuick
import QtQuick.Layouts
import ZelkorPro

// One line of a history list: a symbol chip, the title over an optional subtitle, an
// optional trailing value and an optional chevron. The row holds no action of its own:
// given one (`hasAction`, `activated`) or a menu, it is a Tab stop that works by keyboard too.
ZelkorMenuRow {
    id: row

    property string icon
    property color color: AppPalette.accent
    property string title
    // Second line; empty for none.
    property string subtitle
    // Trailing value; empty for none.
    property string trailing
    property color trailingColor: DesignStyle.primary
    property bool showsChevron: false

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight + 8

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 11

        Rectangle {
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            radius: 9
            color: DesignStyle.withOpacity(row.color, 0.13)

            SymbolIcon {
                anchors.centerIn: parent
                name: row.icon
                size: 13 * DesignStyle.symbolScale
                color: DesignStyle.symbolOnWindow(row.color)
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: DesignStyle.primary
            }

            Text {
                visible: row.subtitle.length > 0
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: 11
                color: DesignStyle.secondary
            }
        }

        Item {
            Layout.minimumWidth: 8
            Layout.preferredWidth: 8
        }

        Text {
            visible: row.trailing.length > 0
            text: row.trailing
            textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: 13
            font.weight: Font.Bold
            color: DesignStyle.readableOnWindow(row.trailingColor)
        }

        SymbolIcon {
            visible: row.showsChevron
            name: "chevron.right"
            size: 11 * DesignStyle.symbolScale
            color: DesignStyle.tertiary
        }
    }
}
