import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// Duplicate sharing: scan the home folder, choose copies by kind, let them share the
// storage of one keeper each, list past share runs with their undo, and the schedule
// of automatic sharing.
Item {
    id: screen

    // The screen's model over the shared duplicate model and scheduler; tests hand in
    // one over their own as an initial property.
    property DuplicateFoldScreenModel model: DuplicateFoldScreenModel {}
    readonly property DuplicateFoldScreenModel dup: model
    // The running operation's progress reaches the strip only while this screen is seen:
    // a closed or minimised window hides it, and the operation goes on without it.
    Binding {
        target: screen.dup
        property: "onScreen"
        value: screen.visible
        when: screen.dup !== null
    }
    property bool showConfirm: false
    // Row in dup.runs whose undo is being confirmed; -1 for none.
    property int pendingUndo: -1

    implicitWidth: 720
    implicitHeight: 560

    Component.onCompleted: dup.appear()


    component SectionHeader: Text {
        Layout.leftMargin: 16
        Layout.topMargin: 10
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: palette.placeholderText
    }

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
                        text: qsTr("重复文件共享")
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: palette.windowText
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("相同文件共享同一份 btrfs/XFS 存储 · 不删除任何文件")
                        font.pixelSize: 11
                        color: palette.placeholderText
                    }
                }
                Item { Layout.fillWidth: true }
                ZelkorButton {
                    visible: dup.activityKind !== 3
                    text: qsTr("停止")
                    symbol: "stop.fill"
                    enabled: dup.activityKind !== 2
                    onClicked: dup.stop()
                }
                PlainButton {
                    visible: dup.activityKind === 3
                    text: dup.scanTitle
                    onClicked: dup.scan()
                }
                ZelkorButton {
                    visible: dup.hasCopies
                    text: qsTr("共享选中副本")
                    highlighted: true
                    enabled: dup.shareEnabled
                    onClicked: screen.showConfirm = true
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: palette.mid; opacity: 0.4 }

        // Activity strip
        StorageProgressStrip {
            Layout.fillWidth: true
            visible: dup.stripMode === 1
            text: dup.stripText
            current: dup.stripCurrent
            total: dup.stripTotal
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            visible: dup.stripMode === 2
            spacing: 10
            ZelkorBusyIndicator {
                implicitWidth: 16
                implicitHeight: 16
                running: parent.visible
            }
            Text {
                text: dup.stripText
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: palette.placeholderText
            }
            Item { Layout.fillWidth: true }
        }

        // The home folder's file system cannot share storage: said once here, in every state.
        Rectangle {
            id: noClones
            objectName: "noClonesBanner"
            Layout.fillWidth: true
            visible: dup.rootCannotShare
            implicitHeight: visible ? noClonesRow.implicitHeight + 12 : 0
            color: Qt.rgba(AppPalette.yellow.r, AppPalette.yellow.g, AppPalette.yellow.b, 0.08)

            RowLayout {
                id: noClonesRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 8
                SymbolIcon {
                    name: "exclamationmark.triangle"
                    color: DesignStyle.symbolOnWindow(AppPalette.yellow)
                }
                Text {
                    Layout.fillWidth: true
                    text: qsTr("主目录所在的文件系统不能共享存储：只有 btrfs 和开启了 reflink 的 XFS 能让相同文件共用一份数据，所以这里没有扫描。")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: palette.placeholderText
                }
            }
        }

        // Content
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Finding view
            ColumnLayout {
                anchors.centerIn: parent
                visible: dup.contentMode === 0
                spacing: 12
                ZelkorBusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: parent.visible
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("正在查找内容相同的文件…")
                    font.pixelSize: 13
                    color: palette.placeholderText
                }
            }

            // Empty state
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 440)
                visible: dup.contentMode === 1
                spacing: 10
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "square.on.square"
                    size: 40
                    color: DesignStyle.tertiary
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("重复文件共享")
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: palette.windowText
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("扫描主目录里内容完全相同的文件（≥ 64 KB）。共享后每个文件都还在原处、可正常打开和修改，但只占用一份磁盘空间。")
                    font.pixelSize: 12
                    color: palette.placeholderText
                }
                ZelkorButton {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("开始扫描")
                    highlighted: true
                    onClicked: dup.scan()
                }
            }

            // Result list
            ListView {
                id: list
                readonly property KeyboardReveal keyboardReveal: KeyboardReveal { flickable: list }
                // Its rows' own controls hold the keyboard: an arrow they leave unused moves no
                // current row and scrolls nothing.
                keyNavigationEnabled: false
                objectName: "resultList"
                anchors.fill: parent
                visible: dup.contentMode === 2
                clip: true
                model: dup
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ZelkorScrollBar {}

                header: ColumnLayout {
                    width: list.width
                    spacing: 4

                    // Last share
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 10
                        visible: dup.hasLastFold
                        spacing: 6
                        // A share that shared nothing is a notice with its reasons, never a success.
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            SymbolIcon {
                                Layout.alignment: Qt.AlignTop
                                name: dup.lastFoldShared ? "checkmark.seal.fill" : "exclamationmark.triangle"
                                color: DesignStyle.symbolOnWindow(dup.lastFoldShared ? AppPalette.green : AppPalette.yellow)
                            }
                            Text {
                                Layout.fillWidth: true
                                text: dup.lastFoldText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: DesignStyle.readableOnWindow(dup.lastFoldShared ? AppPalette.green : AppPalette.yellow)
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: dup.foldMeasureText.length > 0
                            text: dup.foldMeasureText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 11
                            color: palette.placeholderText
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: dup.foldRecordText.length > 0
                            text: dup.foldRecordText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 11
                            color: DesignStyle.readableOnWindow(AppPalette.yellow)
                        }
                        Repeater {
                            model: dup.leftAloneLines
                            Text {
                                required property string modelData
                                text: modelData
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: palette.placeholderText
                            }
                        }
                    }

                    // Last undo
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 10
                        visible: dup.hasLastUndo
                        spacing: 4
                        RowLayout {
                            spacing: 6
                            SymbolIcon { name: "arrow.uturn.backward.circle" }
                            Text {
                                text: dup.undoRestoredText
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: palette.windowText
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: dup.undoMeasureText.length > 0
                            text: dup.undoMeasureText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 11
                            color: palette.placeholderText
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: dup.undoGoneText.length > 0
                            text: dup.undoGoneText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 11
                            color: palette.placeholderText
                        }
                        Text {
                            visible: dup.undoRemainingText.length > 0
                            text: dup.undoRemainingText
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: DesignStyle.readableOnWindow(AppPalette.yellow)
                        }
                        Text {
                            visible: dup.undoErrorText.length > 0
                            text: dup.undoErrorText
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: DesignStyle.readableOnWindow(AppPalette.yellow)
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: dup.undoRecordText.length > 0
                            text: dup.undoRecordText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 11
                            color: DesignStyle.readableOnWindow(AppPalette.yellow)
                        }
                    }

                    // Share candidates
                    RowLayout {
                        Layout.leftMargin: 16
                        Layout.topMargin: 10
                        visible: dup.hasReport && dup.hasSections
                        spacing: 6
                        SectionHeader { Layout.leftMargin: 0; Layout.topMargin: 0; text: qsTr("可共享的副本") }
                        CleanerInfoTip {
                            text: qsTr("共享后，文件管理器仍按每个文件的完整大小显示，但磁盘可用空间会增加。快照和备份工具按内容保存，备份依旧完整；被共享的文件可能会再备份一次。修改其中任一文件时，文件系统只为改动的部分另占空间，其它副本不受影响。正在写入和最近改动的文件会被跳过。")
                        }
                    }
                    Text {
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.fillWidth: true
                        visible: dup.hasReport && dup.hasSections && dup.estimateText.length > 0
                        text: dup.estimateText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: palette.placeholderText
                    }
                    Text {
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.fillWidth: true
                        visible: dup.hasReport && dup.withheldText.length > 0
                        text: dup.withheldText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: palette.placeholderText
                    }
                    RowLayout {
                        Layout.leftMargin: 16
                        Layout.topMargin: 10
                        visible: dup.hasReport && !dup.hasSections
                        spacing: 6
                        SymbolIcon { name: "checkmark.seal"; color: palette.placeholderText }
                        Text {
                            textFormat: Text.PlainText
                            text: qsTr("没有可共享的重复文件")
                            font.pixelSize: 13
                            color: palette.placeholderText
                        }
                    }
                    Item { implicitHeight: 2 }
                }

                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string rowType
                    required property int section
                    required property string title
                    required property string symbol
                    required property string countText
                    required property string bytesText
                    required property bool checked
                    required property bool expanded
                    required property string name
                    required property string pathsText
                    required property string path
                    required property var copyId
                    readonly property bool isSection: rowType === "section"

                    width: list.width
                    implicitHeight: isSection ? 38 : (rowType === "copy" ? 40 : 26)
                    color: index % 2 === 0 ? "transparent" : Qt.rgba(0.5, 0.5, 0.5, 0.06)

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: row.isSection ? 16 : 44
                        anchors.rightMargin: 16
                        spacing: 10

                        AbstractButton {
                            // Shown when Tab, not a click, brings the focus here.
                            FocusRing { }

                            visible: row.isSection
                            implicitWidth: 16
                            implicitHeight: 16
                            onClicked: dup.toggleExpanded(row.section)
                            contentItem: SymbolIcon {
                                name: row.expanded ? "chevron.down" : "chevron.right"
                                size: 16
                                color: palette.placeholderText
                            }
                            background: null
                        }
                        ZelkorSwitch {
                            visible: row.rowType !== "rest"
                            checked: row.checked
                            small: true
                            onToggled: {
                                if (row.isSection)
                                    dup.setSectionSelected(row.section, checked)
                                else
                                    dup.toggleCopy(row.copyId)
                                // The model decides; the switch follows it again.
                                checked = Qt.binding(() => row.checked)
                            }
                        }
                        SymbolIcon {
                            visible: row.isSection
                            name: row.symbol
                            size: 15
                        }
                        Text {
                            visible: row.isSection || row.rowType === "rest"
                            Layout.fillWidth: row.rowType === "rest"
                            text: row.title
                            textFormat: Text.PlainText
                            font.pixelSize: row.isSection ? 13 : 11
                            font.weight: row.isSection ? Font.Medium : Font.Normal
                            color: row.isSection ? palette.windowText : palette.placeholderText
                        }
                        Text {
                            visible: row.isSection
                            text: row.countText
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: palette.placeholderText
                        }
                        Item {
                            visible: row.isSection
                            Layout.fillWidth: true
                        }
                        ColumnLayout {
                            visible: row.rowType === "copy"
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: row.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 12
                                color: palette.windowText
                            }
                            Text {
                                Layout.fillWidth: true
                                text: row.pathsText
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                font.pixelSize: 10
                                color: palette.placeholderText
                            }
                        }
                        Text {
                            visible: row.rowType !== "rest"
                            text: row.bytesText
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                                        color: palette.placeholderText
                        }
                    }

                    // A copy is a Tab stop: Space, Enter, the Menu key and Shift+F10 open its menu
                    // at the row, a right-click at the pointer.
                    ZelkorMenuRow {
                        anchors.fill: parent
                        menu: row.rowType === "copy" ? copyMenu : null
                    }
                    ZelkorMenu {
                        id: copyMenu
                        ZelkorMenuItem {
                            text: qsTr("在文件管理器中显示")
                            onTriggered: PathActions.reveal(row.path)
                        }
                        ZelkorMenuItem {
                            text: qsTr("拷贝路径")
                            onTriggered: PathActions.copyPath(row.path)
                        }
                    }
                }

                footer: ColumnLayout {
                    width: list.width
                    spacing: 0
                    visible: dup.runs.length > 0
                    SectionHeader { text: qsTr("共享记录"); Layout.bottomMargin: 4 }
                    Repeater {
                        model: dup.runs
                        Rectangle {
                            id: runRow
                            required property int index
                            required property var modelData
                            Layout.fillWidth: true
                            implicitHeight: 34
                            color: index % 2 === 0 ? "transparent" : Qt.rgba(0.5, 0.5, 0.5, 0.06)
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 16
                                anchors.rightMargin: 16
                                spacing: 10
                                SymbolIcon { name: "clock.arrow.circlepath"; color: DesignStyle.symbolOnWindow(AppPalette.pink) }
                                Text {
                                    text: runRow.modelData.dateText
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    color: palette.windowText
                                }
                                Text {
                                    text: runRow.modelData.filesText
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    color: palette.placeholderText
                                }
                                Item { Layout.fillWidth: true }
                                Text {
                                    text: runRow.modelData.bytesText
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                                        color: DesignStyle.readableOnWindow(AppPalette.green)
                                }
                                ZelkorButton {
                                    text: qsTr("撤销")
                                    enabled: dup.activityKind === 3
                                    onClicked: screen.pendingUndo = runRow.index
                                }
                            }
                        }
                    }
                    Item { implicitHeight: 10 }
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
                Text {
                    text: dup.statusText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: palette.placeholderText
                }
                Item { Layout.fillWidth: true }
                RowLayout {
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("自动共享")
                        font.pixelSize: 11
                        color: palette.windowText
                    }
                    ZelkorMenuButton {
                        id: schedule
                        objectName: "schedulePicker"
                        model: [qsTr("关闭"), qsTr("每天"), qsTr("每周")]
                        currentIndex: dup.frequency
                        implicitHeight: 26
                        font.pixelSize: 11
                        onActivated: index => dup.frequency = index
                        hoverEnabled: true
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("到期后，在电脑闲置 10 分钟且接通电源或电量过半时，自动扫描主目录并共享全部重复文件。每次都会记入「共享记录」，可随时撤销。")
                    }
                    Text {
                        visible: dup.lastRunText.length > 0
                        text: dup.lastRunText
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: palette.placeholderText
                    }
                    Rectangle { implicitWidth: 1; implicitHeight: 12; color: palette.mid }
                }
                Text {
                    text: dup.selectionText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                        color: palette.windowText
                }
            }
        }
    }

    ConfirmPopup {
        id: confirm
        objectName: "shareConfirm"
        anchors.centerIn: parent
        width: Math.max(280, Math.min(screen.width - 40, 460))
        destructive: false
        prominent: true
        visible: screen.showConfirm
        title: dup.confirmTitle
        message: qsTr("不会删除任何文件。每个文件会先逐字节比对，再与保留的那份共用同一份 btrfs/XFS 数据块，名称、日期、权限与扩展属性保持不变。之后可随时在「共享记录」中撤销。")
        confirmText: dup.confirmShareText
        onClosed: screen.showConfirm = false
        onConfirmed: {
            screen.showConfirm = false
            dup.share()
        }
    }

    ConfirmPopup {
        id: undoConfirm
        objectName: "undoConfirm"
        anchors.centerIn: parent
        width: Math.max(280, Math.min(screen.width - 40, 460))
        destructive: false
        prominent: true
        visible: screen.pendingUndo >= 0
        title: qsTr("撤销这次共享？")
        message: screen.pendingUndo >= 0 ? dup.undoMessage(screen.pendingUndo) : ""
        confirmText: qsTr("撤销并恢复独立副本")
        onClosed: screen.pendingUndo = -1
        onConfirmed: {
            const row = screen.pendingUndo
            screen.pendingUndo = -1
            dup.undo(row)
        }
    }
}
