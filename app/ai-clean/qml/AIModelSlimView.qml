import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// Local model weights by tool, marked by where they come from: re-downloadable ones
// arrive ticked, the ticked ones go to the Trash after a confirmation.
Item {
    id: screen

    property alias model: slimmer
    // Set when the delete confirmation is shown.
    property bool showConfirm: false

    implicitWidth: 720
    implicitHeight: 560

    AIModelSlimScreenModel {
        id: slimmer
    }

    Component.onCompleted: slimmer.appear()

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
                        text: qsTr("AI 大模型瘦身")
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: palette.windowText
                    }
                    Text {
                        text: slimmer.subtitle
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: palette.placeholderText
                    }
                }
                Item { Layout.fillWidth: true }
                PlainButton {
                    text: slimmer.scanTitle
                    onClicked: slimmer.rescan()
                }
                DestructiveButton {
                    visible: slimmer.hasGroups
                    text: qsTr("删除选中模型")
                    enabled: slimmer.deleteEnabled
                    onClicked: screen.showConfirm = true
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: palette.mid; opacity: 0.4 }

        StorageStaleBanner {
            Layout.fillWidth: true
            lastScan: slimmer.lastScan
            isDirty: slimmer.dirty
            onRescan: slimmer.rescan()
        }

        StorageProgressStrip {
            Layout.fillWidth: true
            visible: slimmer.deleting
            text: qsTr("正在移到废纸篓")
            current: slimmer.progressCurrent
            total: slimmer.progressTotal
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 460)
                visible: slimmer.contentMode === 0
                spacing: 12
                ZelkorBusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: visible
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("正在扫描本地大模型存储（Ollama、LM Studio、Hugging Face 等）...")
                    font.pixelSize: 12
                    color: palette.placeholderText
                }
            }

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 420)
                visible: slimmer.contentMode === 1 || slimmer.contentMode === 2
                spacing: 10
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: slimmer.contentMode === 1 ? "shippingbox.and.arrow.backward" : "checkmark.seal"
                    size: 40
                    color: DesignStyle.tertiary
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: slimmer.contentMode === 1 ? qsTr("AI 大模型瘦身") : qsTr("未发现本地大模型")
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: palette.windowText
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: slimmer.contentMode === 1
                          ? qsTr("扫描 Ollama blobs、LM Studio / GGUF、Hugging Face hub、MLX 与 Core ML 等大体积模型，回收最可观的磁盘空间。")
                          : qsTr("未检测到超过体积阈值的本地模型权重。")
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
                visible: slimmer.contentMode === 3
                clip: true
                model: slimmer
                boundsBehavior: Flickable.StopAtBounds
                // Rows that leave (a rescan drops them all first) keep their delegates for the
                // rows that come, instead of building them anew.
                reuseItems: true
                ScrollBar.vertical: ZelkorScrollBar {}

                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string kind
                    required property string title
                    required property string provenance
                    required property string badgeText
                    required property string sizeText
                    required property bool checked
                    required property string heldBack
                    readonly property bool isGroup: kind === "group"
                    readonly property color badgeColor: provenance === "redownloadable" ? AppPalette.green
                                                        : provenance === "derived" ? AppPalette.yellow : AppPalette.red

                    width: list.width
                    implicitHeight: isGroup ? 34 : (heldBack !== "" ? 58 : 44)
                    color: index % 2 === 0 ? "transparent" : Qt.rgba(0.5, 0.5, 0.5, 0.06)

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: row.isGroup ? 16 : 32
                        anchors.rightMargin: 16
                        spacing: row.isGroup ? 6 : 10

                        SymbolIcon {
                            visible: row.isGroup
                            name: "shippingbox"
                            size: 14
                        }
                        ZelkorCheckBox {
                            // The model alone ticks it: a box that ticked itself would lose its binding to
                            // the row and show a wrong tick once its delegate serves another row.
                            checkable: false
                            rowColor: row.color
                            visible: !row.isGroup
                            enabled: row.heldBack === ""
                            checked: row.checked
                            onClicked: slimmer.toggleRow(row.index)
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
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
                            Rectangle {
                                visible: !row.isGroup
                                implicitWidth: badge.implicitWidth + 12
                                implicitHeight: badge.implicitHeight + 2
                                radius: height / 2
                                color: Qt.rgba(row.badgeColor.r, row.badgeColor.g, row.badgeColor.b, 0.15)
                                Text {
                                    id: badge
                                    anchors.centerIn: parent
                                    text: row.badgeText
                                    textFormat: Text.PlainText
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                    color: DesignStyle.readableOnWindow(row.badgeColor)
                                }
                            }
                            Text {
                                Layout.fillWidth: true
                                visible: !row.isGroup && row.heldBack !== ""
                                text: row.heldBack
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 10
                                color: DesignStyle.readableOnWindow(AppPalette.yellow)
                            }
                        }
                        Text {
                            visible: !row.isGroup
                            text: row.sizeText
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: palette.placeholderText
                        }
                    }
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
                    text: slimmer.footerLeftText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: palette.placeholderText
                }
                Item { Layout.fillWidth: true }
                Text {
                    text: slimmer.footerRightText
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
                text: slimmer.confirmTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 15
                font.bold: true
                color: palette.windowText
            }
            Text {
                textFormat: Text.PlainText
                width: confirm.availableWidth
                text: qsTr("模型权重将被移至废纸篓，可在清空废纸篓前恢复。可重新下载的模型会预先勾选；自制或来源不明的权重不会被自动勾选。")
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
                        slimmer.performDelete()
                    }
                }
            }
        }
    }
}
