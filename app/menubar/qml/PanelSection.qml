import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// One collapsible domain section of the tray panel: the summary row (symbol, label,
// figures, chevron) with an optional bar under it, and the section's panel while it is
// expanded. A click on the summary toggles it; so do Space and Enter once Tab reaches it.
Rectangle {
    id: section

    property string domain
    property string symbol
    property string label
    property color accent
    property bool expanded: false
    property bool showsBar: true
    property real fraction: 0
    default property alias panel: panelColumn.data
    property alias figures: figureRow.data
    signal toggled()

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 14
    radius: 8
    color: expanded ? Qt.rgba(accent.r, accent.g, accent.b, 0.08)
                    : Qt.rgba(palette.base.r, palette.base.g, palette.base.b, 0.3)
    border.width: 1
    border.color: expanded ? Qt.rgba(accent.r, accent.g, accent.b, 0.3) : "transparent"

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 7
        spacing: 6

        Item {
            id: header
            objectName: "sectionHeader"
            Layout.fillWidth: true
            implicitHeight: summary.implicitHeight
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: section.label
            Keys.onSpacePressed: section.toggled()
            Keys.onReturnPressed: section.toggled()
            Keys.onEnterPressed: section.toggled()

            FocusRing {
                control: header
                radiusOfControl: 5
            }

            ColumnLayout {
                id: summary
                width: parent.width
                spacing: 4

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    SymbolIcon {
                        Layout.preferredWidth: 14
                        name: section.symbol
                        size: 13
                        color: DesignStyle.symbolOnWindow(section.accent)
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: section.label
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: DesignStyle.secondary
                    }
                    Item { Layout.fillWidth: true }
                    RowLayout {
                        id: figureRow
                        spacing: 6
                    }
                    SymbolIcon {
                        name: section.expanded ? "chevron.up" : "chevron.down"
                        size: 12
                        color: DesignStyle.tertiary
                    }
                }
                ZelkorProgressBar {
                    Layout.fillWidth: true
                    visible: section.showsBar
                    from: 0
                    to: 1
                    value: Math.max(0, Math.min(1, section.fraction))
                    tint: section.accent
                    thickness: 4
                }
            }
            TapHandler { onTapped: section.toggled() }
        }

        ColumnLayout {
            id: panelColumn
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            Layout.topMargin: 2
            visible: section.expanded
            spacing: 5
        }
    }
}
