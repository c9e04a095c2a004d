import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The data of AI developer tools by tool: scan, tick, confirm, and the ticked items go
// to the Trash (chat sessions are backed up first). History and never-clean panels on top.
Item {
    id: screen

    property alias model: cleaner
    // Set when the clean confirmation is shown.
    property bool showConfirm: false

    implicitWidth: 720
    implicitHeight: 560

    AICleanScreenModel {
        id: cleaner
    }

    Component.onCompleted: cleaner.appear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 16
            color: palette.window

            RowLayout {
                id: header
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 12

                ColumnLayout {
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("AI 专属清理")
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: palette.windowText
                    }
                    Text {
                        text: cleaner.subtitle
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: palette.placeholderText
                    }
                }
                Item { Layout.fillWidth: true }
                PlainButton {
                    text: cleaner.scanTitle
                    onClicked: cleaner.rescan()
                }
                DestructiveButton {
                    visible: cleaner.hasGroups
                    text: qsTr("清理选中缓存")
                    enabled: cleaner.cleanEnabled
                    onClicked: screen.showConfirm = true
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: palette.mid; opacity: 0.4 }

        StorageStaleBanner {
            Layout.fillWidth: true
            lastScan: cleaner.lastScan
            isDirty: cleaner.dirty
            onRescan: cleaner.rescan()
        }

        StorageProgressStrip {
            Layout.fillWidth: true
            visible: cleaner.cleaning
            text: qsTr("正在移到废纸篓")
            current: cleaner.progressCurrent
            total: cleaner.progressTotal
        }

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 6
            visible: cleaner.failureText.length > 0
            text: cleaner.failureText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            font.pixelSize: 11
            color: DesignStyle.readableOnWindow(AppPalette.red)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.centerIn: parent
                visible: cleaner.contentMode === 0
                spacing: 12
                ZelkorBusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: visible
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("正在扫描 30+ 款本地与云端 AI 工具缓存...")
                    font.pixelSize: 12
                    color: palette.placeholderText
                }
            }

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 420)
                visible: cleaner.contentMode === 1 || cleaner.contentMode === 2
                spacing: 10
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: cleaner.contentMode === 1 ? "moon.stars" : "checkmark.seal"
                    size: 40
                    color: DesignStyle.tertiary
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: cleaner.contentMode === 1 ? qsTr("AI 开发者工具专清") : qsTr("未发现 AI 缓存碎片")
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: palette.windowText
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: cleaner.contentMode === 1
                          ? qsTr("智能检测 Ollama 模型临时碎片、Claude Code 历史会话、Cursor 索引缓存及 Hugging Face 权重文件。")
                          : qsTr("未检测到本地或云端 AI 工具残留缓存，环境非常整洁。")
                    font.pixelSize: 12
                    color: palette.placeholderText
                }
            }

            ListView {
                id: list
                readonly property KeyboardReveal keyboardReveal: KeyboardReveal { flickable: list }
                // Its rows' own controls hold the keyboard: an arrow they leave unused moves no
                // current row and scrolls nothing.
                keyNavigationEnabled: false
                anchors.fill: parent
                visible: cleaner.contentMode === 3
                clip: true
                model: cleaner
                boundsBehavior: Flickable.StopAtBounds
                // Rows that leave (a rescan drops them all first) keep their delegates for the
                // rows that come, instead of building them anew.
                reuseItems: true
                ScrollBar.vertical: ZelkorScrollBar {}

                header: ColumnLayout {
                    width: list.width
                    spacing: 12
                    CleanerHistoryPanel {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 12
                        limit: 6
                    }
                    CleanerWhitelistPanel {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                    }
                    Item { implicitHeight: 4 }
                }

                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string kind
                    required property string title
                    required property string info
                    required property string dateText
                    required property string sizeText
                    required property bool checked
                    required property string path
                    required property string warning
                    readonly property bool isGroup: kind === "group"

                    width: list.width
                    implicitHeight: isGroup ? 36 : (dateText.length > 0 || warning.length > 0 ? 40 : 30)
                    color: index % 2 === 0 ? "transparent" : Qt.rgba(0.5, 0.5, 0.5, 0.06)

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: row.isGroup ? 16 : 32
                        anchors.rightMargin: 16
                        spacing: row.isGroup ? 6 : 10

                        SymbolIcon {
                            visible: row.isGroup
                            name: "cpu"
                            size: 14
                        }
                        ZelkorCheckBox {
                            // The model alone ticks it: a box that ticked itself would lose its binding to
                            // the row and show a wrong tick once its delegate serves another row.
                            checkable: false
                            rowColor: row.color
                            visible: !row.isGroup
                            checked: row.checked
                            onClicked: cleaner.toggleRow(row.index)
                        }
                        ColumnLayout {
                            Layout.fillWidth: !row.isGroup
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: row.title
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                font.pixelSize: row.isGroup ? 13 : 12
                                font.weight: row.isGroup ? Font.DemiBold : Font.Normal
                                color: palette.windowText
                            }
                            Text {
                                visible: row.warning.length > 0
                                text: row.warning
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                color: DesignStyle.readableOnWindow(AppPalette.red)
                            }
                            Text {
                                visible: row.dateText.length > 0
                                text: row.dateText
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                color: palette.placeholderText
                            }
                        }
                        // Only a heading row has a tip; the item rows, most of the list, build none.
                        Loader {
                            active: row.isGroup
                            visible: active
                            sourceComponent: CleanerInfoTip {
                                text: row.info
                            }
                        }
                        Item {
                            visible: row.isGroup
                            Layout.fillWidth: true
                        }
                        Text {
                            visible: !row.isGroup
                            text: row.sizeText
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: palette.placeholderText
                        }
                    }

                    TapHandler {
                        enabled: !row.isGroup
                        acceptedButtons: Qt.RightButton
                        onTapped: rowMenu.openFor(row.index)
                    }
                    // The Menu key or Shift+F10 in the row (on its check box) opens its menu at the row.
                    Keys.onPressed: (event) => { if (!row.isGroup) rowMenu.openForRowKey(event, row.index, row) }
                }

                CleanerRowMenu {
                    id: rowMenu
                    actions: cleaner
                    onNeverClean: row => cleaner.toggleWhitelist(row)
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: palette.mid; opacity: 0.4 }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 16
            color: palette.window

            RowLayout {
                id: footer
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                Text {
                    text: cleaner.footerLeftText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: palette.placeholderText
                }
                Item { Layout.fillWidth: true }
                Text {
                    text: cleaner.footerRightText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: palette.windowText
                }
            }
        }
    }

    Popup {
        id: confirm
        anchors.centerIn: parent
        modal: true
        // A dialog holds the keyboard while open, so Escape reaches it.
        focus: true
        // Its first button takes the keyboard when it opens.
        onOpened: DesignStyle.focusFirstWithin(contentItem)
        visible: screen.showConfirm
        width: Math.max(280, Math.min(screen.width - 40, 440))
        padding: 20
        onClosed: screen.showConfirm = false

        contentItem: Column {
            // Tab and Shift+Tab go round the dialog's own controls.
            Keys.onTabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(confirm.contentItem, true)
            Keys.onBacktabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(confirm.contentItem, false)
            spacing: 14
            Text {
                width: confirm.availableWidth
                text: cleaner.confirmTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 15
                font.bold: true
                color: palette.windowText
            }
            Text {
                textFormat: Text.PlainText
                width: confirm.availableWidth
                text: qsTr("AI 缓存与工作树将被移至废纸篓。AI 对话会话在清理前将自动保存一份备份。")
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: palette.windowText
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                ZelkorButton {
                    text: qsTr("取消")
                    onClicked: confirm.close()
                }
                DestructiveButton {
                    text: qsTr("移到废纸篓")
                    onClicked: {
                        screen.showConfirm = false
                        cleaner.performClean()
                    }
                }
            }
        }
    }
}
