import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The newest cleaning runs of every cleaner with the total freed; absent without runs.
ZelkorCard {
    id: panel

    property alias limit: history.limit

    visible: history.hasRecords
    padding: 14

    CleanerHistoryModel {
        id: history
        limit: 6
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            SymbolIcon {
                name: "clock.arrow.circlepath"
                size: 12
                color: DesignStyle.symbolOnWindow(AppPalette.pink)
            }
            Text {
                textFormat: Text.PlainText
                text: qsTr("最近清理")
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: palette.windowText
            }
            Item { Layout.fillWidth: true }
            Text {
                text: history.totalText
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: palette.placeholderText
            }
        }

        Repeater {
            model: history
            // A Tab stop: Space, Enter, the Menu key and Shift+F10 open its menu at the row.
            ZelkorMenuRow {
                id: entry
                required property int index
                required property string dateText
                required property string categoriesText
                required property string itemsText
                required property string bytesText
                required property string trashedText
                Layout.fillWidth: true
                implicitHeight: entryLine.implicitHeight
                menu: rowMenu

                RowLayout {
                    id: entryLine
                    anchors.fill: parent
                    spacing: 10

                    SymbolIcon {
                        name: "checkmark.seal.fill"
                        size: 11
                        color: DesignStyle.symbolOnWindow(AppPalette.green)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1
                        Text {
                            text: entry.dateText
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: palette.windowText
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: entry.categoriesText.length > 0
                            text: entry.categoriesText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 10
                            color: palette.placeholderText
                        }
                    }
                    Text {
                        text: entry.itemsText
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        color: DesignStyle.dimmed
                    }
                    ColumnLayout {
                        spacing: 1
                        Text {
                            Layout.alignment: Qt.AlignRight
                            text: entry.bytesText
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: DesignStyle.readableOnWindow(AppPalette.green)
                        }
                        Text {
                            Layout.alignment: Qt.AlignRight
                            visible: entry.trashedText.length > 0
                            text: entry.trashedText
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            color: palette.placeholderText
                        }
                    }

                }
                ZelkorMenu {
                    id: rowMenu
                    ZelkorMenuItem {
                        text: qsTr("删除这条记录")
                        onTriggered: history.remove(entry.index)
                    }
                }
            }
        }
    }
}
