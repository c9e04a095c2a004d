import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The full-system clean: scan, review by category with the share bar, tick, confirm,
// and the items go to the Trash (tool caches through the tools' own cleanup).
Item {
    id: screen

    property alias model: cleaner
    // Set when the clean confirmation is shown.
    property bool showConfirm: false

    implicitWidth: 720
    implicitHeight: 560

    FullCleanScreenModel {
        id: cleaner
    }

    Component.onCompleted: cleaner.appear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header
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
                        text: qsTr("深度系统专清")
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
                    enabled: !cleaner.busy
                    onClicked: cleaner.rescan()
                }
                DestructiveButton {
                    visible: cleaner.hasResults
                    text: qsTr("移到废纸篓并清理")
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
            text: cleaner.progressText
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

        // Content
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
                    Layout.alignment: Qt.AlignHCenter
                    text: cleaner.scanProgressText
                    textFormat: Text.PlainText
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
                    name: cleaner.contentMode === 1 ? "sparkle.magnifyingglass" : "checkmark.seal"
                    size: 40
                    color: DesignStyle.tertiary
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: cleaner.contentMode === 1 ? qsTr("全系统深度专清") : qsTr("未发现可清理的缓存垃圾")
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
                          ? qsTr("深入扫描应用程序容器缓存、开发工具构建产物、系统深层日志与旧版废弃缓存。")
                          : qsTr("您的系统非常整洁，未发现需要释放的深层缓存与残留。")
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
                    CleanerShareBar {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 12
                        slices: cleaner.shareSlices
                    }
                    CleanerHistoryPanel {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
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
                    required property string icon
                    required property string info
                    required property string sizeText
                    required property bool checked
                    required property string categoryColor
                    required property string path
                    readonly property bool isCategory: kind === "category"

                    width: list.width
                    implicitHeight: (isCategory ? 40 : 30)
                    color: index % 2 === 0 ? "transparent" : Qt.rgba(0.5, 0.5, 0.5, 0.06)

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: row.isCategory ? 16 : 40
                        anchors.rightMargin: 16
                        spacing: 10

                        ZelkorCheckBox {
                            // The model alone ticks it: a box that ticked itself would lose its binding to
                            // the row and show a wrong tick once its delegate serves another row.
                            checkable: false
                            rowColor: row.color
                            checked: row.checked
                            onClicked: row.isCategory ? cleaner.setCategoryChecked(row.index, !row.checked)
                                                      : cleaner.toggleRow(row.index)
                        }
                        SymbolIcon {
                            visible: row.isCategory
                            name: row.icon
                            size: 15
                        }
                        Text {
                            Layout.fillWidth: !row.isCategory
                            text: row.title
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            font.pixelSize: row.isCategory ? 13 : 12
                            font.weight: row.isCategory ? Font.Medium : Font.Normal
                            color: palette.windowText
                        }
                        // A heading row has a tip, and an item that is a part of a folder holding the
                        // user's data (why the rest stays); the other item rows build none.
                        Loader {
                            active: row.isCategory || row.info !== ""
                            visible: active
                            sourceComponent: CleanerInfoTip {
                                text: row.info
                                // An item's note names the folder and the file it keeps.
                                hoverTip: row.isCategory
                            }
                        }
                        Item {
                            visible: row.isCategory
                            Layout.fillWidth: true
                        }
                        Text {
                            text: row.sizeText
                            textFormat: Text.PlainText
                            font.pixelSize: row.isCategory ? 13 : 11
                            color: row.isCategory ? DesignStyle.readableOnWindow(row.categoryColor !== "" ? row.categoryColor : palette.windowText)
                                                  : palette.placeholderText
                        }
                    }

                    TapHandler {
                        enabled: !row.isCategory
                        acceptedButtons: Qt.RightButton
                        onTapped: rowMenu.openFor(row.index)
                    }
                    // The Menu key or Shift+F10 in the row (on its check box) opens its menu at the row.
                    Keys.onPressed: (event) => { if (!row.isCategory) rowMenu.openForRowKey(event, row.index, row) }
                }

                CleanerRowMenu {
                    id: rowMenu
                    actions: cleaner
                    onNeverClean: row => cleaner.toggleWhitelist(row)
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: palette.mid; opacity: 0.4 }

        // Footer
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 16
            color: palette.window

            RowLayout {
                id: footer
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                ZelkorBusyIndicator {
                    visible: cleaner.scanning
                    running: visible
                    implicitWidth: 16
                    implicitHeight: 16
                }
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
        // A fixed floor keeps the wrapped text's height from feeding back into the width
        // while the screen itself has no size yet.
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
                text: cleaner.confirmMessage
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
