import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// Leftovers of apps that are gone: rescan, tick, and the ticked ones go to the Trash.
Item {
    id: screen

    // The screen's model: its own over the process-wide store, unless one is given (a
    // test's, over a machine of its own).
    property OrphanResidueScreenModel given: null
    readonly property OrphanResidueScreenModel model: given ? given : own
    property bool showConfirm: false
    property bool showResult: false
    readonly property var v: screen.model.view

    implicitWidth: 800
    implicitHeight: 600

    OrphanResidueScreenModel { id: own }

    Connections {
        target: screen.model
        function onCleanFinished() { screen.showResult = true }
    }

    Component.onCompleted: screen.model.appear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 20
            color: palette.window
            RowLayout {
                id: header
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                spacing: 12
                ColumnLayout {
                    spacing: 2
                    RowLayout {
                        spacing: 6
                        SymbolIcon { name: "magnifyingglass.circle.fill"; size: 15; color: DesignStyle.symbolOnWindow(AppPalette.pink) }
                        Text { textFormat: Text.PlainText; text: qsTr("孤立残留排查"); font.pixelSize: 14; font.bold: true; color: palette.windowText }
                        CleanerInfoTip {
                            text: qsTr("这些文件夹属于已卸载的应用，残留在主目录的配置、缓存与数据目录中。移除前可右键“在文件管理器中显示”核实；这些是按名称推断的结果，默认不勾选；删除项会移到废纸篓，可随时还原。")
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("检索已删除应用程序留在主目录配置、缓存与数据目录中的废弃支持库、持久缓存与沙盒容器")
                        font.pixelSize: 11
                        color: palette.placeholderText
                    }
                }
                Item { Layout.fillWidth: true }
                ZelkorButton {
                    text: qsTr("重新深度排查")
                    enabled: screen.v.scanning !== true
                    onClicked: screen.model.scan(true)
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: palette.mid; opacity: 0.4 }

        StorageStaleBanner {
            Layout.fillWidth: true
            lastScan: screen.v.lastScan
            isDirty: screen.v.dirty === true
            onRescan: screen.model.scan(true)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.centerIn: parent
                visible: screen.v.contentMode === 0
                spacing: 14
                ZelkorBusyIndicator { Layout.alignment: Qt.AlignHCenter; running: visible }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("正在深度排查主目录配置、缓存与数据目录中的孤立废弃文件夹...")
                    font.pixelSize: 13
                    color: palette.placeholderText
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("比对已安装软件清单与孤立存储目录")
                    font.pixelSize: 11
                    color: DesignStyle.dimmed
                }
            }

            ColumnLayout {
                anchors.centerIn: parent
                visible: screen.v.contentMode === 2
                spacing: 12
                SymbolIcon { Layout.alignment: Qt.AlignHCenter; name: "checkmark.seal.fill"; size: 40; color: DesignStyle.symbolOnWindow(AppPalette.green) }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("系统干干净净，未发现孤立残留")
                    font.pixelSize: 15
                    font.bold: true
                    color: palette.windowText
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("所有支持库均归属于已安装的应用，无废弃软件碎片。")
                    font.pixelSize: 12
                    color: palette.placeholderText
                }
                ZelkorButton {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    text: qsTr("立即重新扫描")
                    onClicked: screen.model.scan(true)
                }
            }

            ListView {
                id: list
                readonly property KeyboardReveal keyboardReveal: KeyboardReveal { flickable: list }
                // Its rows' own controls hold the keyboard: an arrow they leave unused moves no
                // current row and scrolls nothing.
                keyNavigationEnabled: false
                anchors.fill: parent
                visible: screen.v.contentMode === 1
                clip: true
                model: screen.model.rows
                boundsBehavior: Flickable.StopAtBounds
                // Rows that leave (a rescan drops them all first) keep their delegates for the
                // rows that come, instead of building them anew.
                reuseItems: true
                ScrollBar.vertical: ZelkorScrollBar {}

                header: ColumnLayout {
                    width: list.width
                    spacing: 8
                    CleanerWhitelistPanel {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 12
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 4
                        Layout.bottomMargin: 4
                        Text { text: screen.v.listCountText || ""; textFormat: Text.PlainText; font.pixelSize: 11; font.weight: Font.DemiBold; color: palette.placeholderText }
                        Item { Layout.fillWidth: true }
                        Text { text: screen.v.listTotalText || ""; textFormat: Text.PlainText; font.pixelSize: 11; color: palette.placeholderText }
                    }
                    Text {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.bottomMargin: 4
                        visible: text.length > 0
                        text: screen.v.apartText || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 10
                        color: palette.placeholderText
                    }
                    // The search for AppImages stopped short: where, and what that means for
                    // the rows below.
                    Text {
                        objectName: "appImageSearchCutShort"
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.bottomMargin: 4
                        visible: text.length > 0
                        text: screen.v.cutShortText || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: DesignStyle.readableOnWindow(AppPalette.orange)
                    }
                }

                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string path
                    required property string name
                    required property string kindTitle
                    required property string icon
                    required property string kindColor
                    required property string dateText
                    required property string sizeText
                    required property bool checked
                    required property string inUseText
                    required property string reasonText

                    width: list.width
                    implicitHeight: reasonText.length > 0 ? 64 : 48
                    color: checked ? Qt.rgba(AppPalette.pink.r, AppPalette.pink.g, AppPalette.pink.b, 0.08) : "transparent"

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 12
                        AbstractButton {
                            // Shown when Tab, not a click, brings the focus here.
                            FocusRing { }

                            implicitWidth: 18
                            implicitHeight: 18
                            contentItem: SymbolIcon {
                                name: row.checked ? "checkmark.circle.fill" : "circle"
                                size: 14
                                color: row.checked ? DesignStyle.symbolOnWindow(AppPalette.pink) : palette.placeholderText
                            }
                            onClicked: screen.model.toggleRow(row.index)
                        }
                        SymbolIcon { Layout.preferredWidth: 24; name: row.icon; size: 16; color: DesignStyle.symbolOnWindow(row.kindColor) }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            RowLayout {
                                spacing: 6
                                Text {
                                    Layout.maximumWidth: 360
                                    text: row.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                    color: palette.windowText
                                }
                                Rectangle {
                                    implicitWidth: kindLabel.implicitWidth + 10
                                    implicitHeight: kindLabel.implicitHeight + 3
                                    radius: height / 2
                                    color: Qt.rgba(0.5, 0.5, 0.5, 0.12)
                                    Text { id: kindLabel; textFormat: Text.PlainText; anchors.centerIn: parent; text: row.kindTitle; font.pixelSize: 10; font.weight: Font.Medium; color: palette.windowText }
                                }
                                Text {
                                    visible: row.inUseText.length > 0
                                    text: row.inUseText
                                    textFormat: Text.PlainText
                                    font.pixelSize: 10
                                    font.weight: Font.Medium
                                    color: DesignStyle.readableOnWindow(AppPalette.orange)
                                }
                            }
                            Text {
                                Layout.fillWidth: true
                                text: row.path
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                font.family: "monospace"
                                font.pixelSize: 10
                                color: DesignStyle.dimmed
                            }
                            Text {
                                Layout.fillWidth: true
                                visible: row.reasonText.length > 0
                                text: row.reasonText
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                font.pixelSize: 10
                                color: DesignStyle.readableOnWindow(AppPalette.red)
                            }
                        }
                        Text {
                            visible: row.dateText.length > 0
                            text: row.dateText
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            color: DesignStyle.dimmed
                        }
                        Text { text: row.sizeText; textFormat: Text.PlainText; font.pixelSize: 12; color: palette.placeholderText }
                    }

                    TapHandler { onTapped: screen.model.toggleRow(row.index) }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: rowMenu.openFor(row.index)
                    }
                    // The Menu key or Shift+F10 in the row (on its check box) opens its menu at the row.
                    Keys.onPressed: (event) => rowMenu.openForRowKey(event, row.index, row)
                }

                CleanerRowMenu {
                    id: rowMenu
                    actions: screen.model
                    revealText: screen.v.revealMenuText || ""
                    onNeverClean: row => screen.model.whitelistRow(row)
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: palette.mid; opacity: 0.4 }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 20
            color: palette.window
            RowLayout {
                id: footer
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 16
                AbstractButton {
                    // Shown when Tab, not a click, brings the focus here.
                    FocusRing { }

                    enabled: screen.v.hasRows === true
                    implicitWidth: selectAll.implicitWidth
                    implicitHeight: selectAll.implicitHeight
                    contentItem: RowLayout {
                        id: selectAll
                        spacing: 6
                        SymbolIcon {
                            name: screen.v.allSelected ? "checkmark.circle.fill" : "circle"
                            size: 13
                            color: screen.v.allSelected ? DesignStyle.symbolOnWindow(AppPalette.pink) : palette.placeholderText
                        }
                        Text { text: screen.v.selectAllText || ""; textFormat: Text.PlainText; font.pixelSize: 12; color: palette.windowText }
                    }
                    onClicked: screen.model.toggleSelectAll()
                }
                Item { Layout.fillWidth: true }
                ColumnLayout {
                    spacing: 2
                    Text { Layout.alignment: Qt.AlignRight; text: screen.v.selectedCountText || ""; textFormat: Text.PlainText; font.pixelSize: 11; color: palette.placeholderText }
                    Text { Layout.alignment: Qt.AlignRight; text: screen.v.selectedBytesText || ""; textFormat: Text.PlainText; font.pixelSize: 12; font.bold: true; color: DesignStyle.readableOnWindow(AppPalette.pink) }
                }
                ZelkorButton {
                    text: qsTr("移到废纸篓并释放")
                    enabled: screen.v.trashEnabled === true
                    prominent: true
                    tint: AppPalette.red
                    onClicked: {
                        screen.model.openConfirmation()
                        screen.showConfirm = true
                    }
                }
            }
        }
    }

    ConfirmPopup {
        anchors.centerIn: parent
        visible: screen.showConfirm
        width: Math.max(280, Math.min(screen.width - 40, 460))
        title: qsTr("确认清理选中的孤立残留？")
        message: screen.v.confirmMessage || ""
        confirmText: qsTr("移到废纸篓")
        // Waits for the selection measured as it is now.
        confirmEnabled: screen.v.confirmReady === true
        onClosed: {
            screen.showConfirm = false
            screen.model.closeConfirmation()
        }
        onConfirmed: {
            screen.showConfirm = false
            screen.model.cleanSelected()
        }
    }

    ConfirmPopup {
        anchors.centerIn: parent
        visible: screen.showResult
        width: Math.max(280, Math.min(screen.width - 40, 460))
        title: screen.model.resultTitle
        message: screen.model.resultMessage
        cancelText: ""
        destructive: false
        confirmText: qsTr("好")
        onClosed: screen.showResult = false
        onConfirmed: screen.showResult = false
    }
}
