import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The never-clean list with a remove button per entry; absent while the list is empty.
ZelkorCard {
    id: panel

    visible: CleanerWhitelist.count > 0
    padding: 14

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            SymbolIcon {
                name: "lock.shield"
                size: 12
                color: AppPalette.pink
            }
            Text {
                textFormat: Text.PlainText
                text: qsTr("永不清理白名单")
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: palette.windowText
            }
            Item { Layout.fillWidth: true }
            Button {
                flat: true
                text: qsTr("全部移除")
                font.pixelSize: 11
                onClicked: CleanerWhitelist.clear()
            }
        }

        Repeater {
            model: CleanerWhitelist.displayPaths
            RowLayout {
                required property string modelData
                required property int index
                Layout.fillWidth: true
                spacing: 8
                SymbolIcon {
                    name: "lock.fill"
                    size: 10
                    color: palette.placeholderText
                }
                Text {
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    font.pixelSize: 10
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    color: palette.placeholderText
                }
                AbstractButton {
                    implicitWidth: 16
                    implicitHeight: 16
                    contentItem: SymbolIcon {
                        name: "xmark.circle.fill"
                        size: 11
                        color: palette.placeholderText
                        opacity: 0.6
                    }
                    onClicked: CleanerWhitelist.removeAt(index)
                }
            }
        }
    }
}
