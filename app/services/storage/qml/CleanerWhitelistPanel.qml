import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The never-clean list with a remove button per entry; absent while the list is empty.
ZelkorCard {
    id: panel

    readonly property int rowHeight: 20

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
                color: DesignStyle.symbolOnWindow(AppPalette.pink)
            }
            Text {
                textFormat: Text.PlainText
                text: qsTr("永不清理白名单")
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: palette.windowText
            }
            Item { Layout.fillWidth: true }
            ZelkorButton {
                flat: true
                text: qsTr("全部移除")
                font.pixelSize: 11
                onClicked: CleanerWhitelist.clear()
            }
        }

        // Virtualised: only the rows in sight exist, and a change inserts or removes
        // one row instead of building the whole list again.
        ListView {
            id: entryList
            readonly property KeyboardReveal keyboardReveal: KeyboardReveal { flickable: entryList }
            // Its rows' own controls hold the keyboard: an arrow they leave unused moves no
            // current row and scrolls nothing.
            keyNavigationEnabled: false
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(count * panel.rowHeight, panel.rowHeight * 12)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            model: CleanerWhitelist.entries
            ScrollBar.vertical: ZelkorScrollBar { policy: entryList.count > 12 ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
            delegate: RowLayout {
                required property string path
                required property int index
                width: ListView.view.width
                height: panel.rowHeight
                spacing: 8
                SymbolIcon {
                    name: "lock.fill"
                    size: 10
                    color: palette.placeholderText
                }
                Text {
                    Layout.fillWidth: true
                    text: path
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    font.pixelSize: 10
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    color: palette.placeholderText
                }
                AbstractButton {
                    // Shown when Tab, not a click, brings the focus here.
                    FocusRing { }

                    implicitWidth: 16
                    implicitHeight: 16
                    contentItem: SymbolIcon {
                        name: "xmark.circle.fill"
                        size: 11
                        color: palette.placeholderText
                    }
                    onClicked: CleanerWhitelist.removeAt(index)
                }
            }
        }
    }
}
