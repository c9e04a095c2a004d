import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The 20 newest benchmark runs and older CPU records, one row each; a row opens its
// details, its context menu deletes it at once.
SectionCard {
    id: section

    property var history: null

    signal selected(int row)
    signal deleteRequested(int row)

    title: qsTr("History")
    icon: "clock.arrow.circlepath"
    iconColor: AppPalette.indigo
    Layout.fillWidth: true

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0
        Repeater {
            model: section.history
            ColumnLayout {
                id: entry
                required property int index
                required property string icon
                required property string kindColor
                required property string title
                required property string subtitle
                required property string trailing
                required property string trailingColor
                Layout.fillWidth: true
                spacing: 0
                Rectangle {
                    visible: entry.index > 0
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: DesignStyle.withOpacity(DesignStyle.primary, 0.08)
                }
                HistoryRow {
                    objectName: "historyRow"
                    Layout.fillWidth: true
                    icon: entry.icon
                    color: AppPalette[entry.kindColor]
                    title: entry.title
                    subtitle: entry.subtitle
                    trailing: entry.trailing
                    trailingColor: AppPalette[entry.trailingColor]
                    showsChevron: true
                    // Clicked, or Space or Enter: the run's detail; its menu by right-click or the Menu key.
                    hasAction: true
                    menu: rowMenu
                    onActivated: section.selected(entry.index)
                    TapHandler {
                        acceptedButtons: Qt.LeftButton
                        onTapped: section.selected(entry.index)
                    }
                    ZelkorMenu {
                        id: rowMenu
                        ZelkorMenuItem {
                            text: qsTr("Delete")
                            onTriggered: section.deleteRequested(entry.index)
                        }
                    }
                }
            }
        }
    }
}
