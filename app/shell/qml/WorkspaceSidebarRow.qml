import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// One domain entry of the sidebar: symbol, title and optional trailing badge; the
// selected entry is filled with the accent colour.
AbstractButton {
    id: row

    property int domain: ProDomain.Monitor
    property bool selected: false
    // The sidebar holds the keyboard on this row: its ring shows.
    property bool keyboardFocus: false

    implicitHeight: 30
    focusPolicy: Qt.NoFocus
    text: WorkspaceCatalog.title(domain)

    Accessible.role: Accessible.ListItem
    Accessible.name: text
    Accessible.selected: selected

    background: Rectangle {
        id: backing
        radius: 6
        // Deepened under the white title, symbol and badge.
        color: row.selected ? DesignStyle.filled(AppPalette.accent)
             : row.hovered ? (AppPalette.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.05))
             : "transparent"

        FocusRing {
            control: row
            radiusOfControl: 6
            visible: row.keyboardFocus
        }
    }

    contentItem: RowLayout {
        spacing: 8

        SymbolIcon {
            Layout.leftMargin: 10
            Layout.preferredWidth: 18
            name: WorkspaceCatalog.symbol(row.domain)
            size: 16
            // The accent kept readable on the hovered backing.
            color: row.selected ? "white" : DesignStyle.readableOn(AppPalette.accent, backing.color)
        }

        Text {
            Layout.fillWidth: true
            text: row.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            color: row.selected ? "white" : row.enabled ? DesignStyle.primary : DesignStyle.dimmed
        }

        Rectangle {
            readonly property string badgeText: WorkspaceCatalog.badge(row.domain)
            Layout.rightMargin: 8
            visible: badgeText.length > 0
            implicitWidth: badgeLabel.implicitWidth + 12
            implicitHeight: badgeLabel.implicitHeight + 4
            radius: height / 2
            // On the selected row a darker capsule, so its white text keeps its contrast.
            color: row.selected ? Qt.rgba(0, 0, 0, 0.22)
                 : (AppPalette.dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.08))

            Text {
                id: badgeLabel
                anchors.centerIn: parent
                text: parent.badgeText
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: row.selected ? "white" : DesignStyle.primary
            }
        }
    }
}
