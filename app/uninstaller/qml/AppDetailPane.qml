import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The chosen app: identity and protection, how its disk use splits between the bundle
// and its leftovers, the ticks for the bundle and each leftover, and the uninstall button.
Item {
    id: pane

    // The screen's AppManagerScreenModel.
    property var manager: null
    readonly property var v: manager ? manager.view : ({})

    signal uninstallRequested()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header band
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 32
            color: palette.window
            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.margins: 16
                spacing: 16
                AppGlyph { source: pane.v.iconSource || ""; size: 54 }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    RowLayout {
                        spacing: 8
                        Text {
                            Layout.maximumWidth: 260
                            text: pane.v.name || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 18
                            font.bold: true
                            color: palette.windowText
                        }
                        Rectangle {
                            readonly property color tint: pane.v.isProtected ? palette.placeholderText : AppPalette.green
                            implicitWidth: badgeRow.implicitWidth + 12
                            implicitHeight: badgeRow.implicitHeight + 5
                            radius: height / 2
                            color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
                            RowLayout {
                                id: badgeRow
                                anchors.centerIn: parent
                                spacing: 3
                                SymbolIcon {
                                    name: pane.v.isProtected ? "lock.shield.fill" : "checkmark.shield.fill"
                                    size: 10
                                    color: DesignStyle.symbolOnWindow(parent.parent.tint)
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    text: pane.v.isProtected ? qsTr("系统保护组件") : qsTr("支持彻底卸载")
                                    font.pixelSize: 10
                                    font.weight: Font.Medium
                                    color: DesignStyle.readableOnWindow(parent.parent.tint)
                                }
                            }
                        }
                    }
                    RowLayout {
                        spacing: 8
                        Text { text: pane.v.versionText || ""; textFormat: Text.PlainText; font.pixelSize: 11; color: palette.placeholderText }
                        Text { text: pane.v.archText || ""; textFormat: Text.PlainText; font.pixelSize: 11; color: palette.placeholderText }
                        Text {
                            visible: (pane.v.modifiedText || "").length > 0
                            text: pane.v.modifiedText || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: DesignStyle.dimmed
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Text {
                            Layout.fillWidth: true
                            text: pane.v.bundlePath || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            font.family: "monospace"
                            font.pixelSize: 10
                            color: DesignStyle.dimmed
                        }
                        AbstractButton {
                            // Shown when Tab, not a click, brings the focus here.
                            FocusRing { }

                            implicitWidth: 14
                            implicitHeight: 14
                            contentItem: SymbolIcon { name: "arrow.up.forward.app"; size: 10; color: palette.placeholderText }
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("在文件管理器中显示")
                            onClicked: pane.manager.revealApp("")
                        }
                    }
                }
                // Names the desktop's file manager, outside text: drawn as plain text.
                PlainButton {
                    text: pane.v.revealText || ""
                    onClicked: pane.manager.revealApp("")
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: palette.mid; opacity: 0.4 }

        // Distribution band
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: distribution.implicitHeight + 20
            color: Qt.rgba(palette.base.r, palette.base.g, palette.base.b, 0.5)
            ColumnLayout {
                id: distribution
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    Text { textFormat: Text.PlainText; text: qsTr("磁盘占用分布"); font.pixelSize: 11; font.weight: Font.DemiBold; color: palette.placeholderText }
                    Item { Layout.fillWidth: true }
                    Text { text: pane.v.distributionText || ""; textFormat: Text.PlainText; font.pixelSize: 11; color: palette.placeholderText }
                }
                Item {
                    id: bar
                    Layout.fillWidth: true
                    implicitHeight: 7
                    Row {
                        spacing: 2
                        Rectangle {
                            width: Math.max(4, (pane.v.appShare || 0) * bar.width)
                            height: 7
                            radius: 3
                            color: AppPalette.blue
                        }
                        Rectangle {
                            visible: pane.v.hasLeftoverBytes === true
                            width: Math.max(4, (pane.v.leftoverShare || 0) * bar.width - 2)
                            height: 7
                            radius: 3
                            color: AppPalette.orange
                        }
                    }
                }
                RowLayout {
                    spacing: 14
                    RowLayout {
                        spacing: 4
                        Rectangle { implicitWidth: 6; implicitHeight: 6; radius: 3; color: AppPalette.blue }
                        Text { text: pane.v.appLegend || ""; textFormat: Text.PlainText; font.pixelSize: 10; color: palette.placeholderText }
                    }
                    RowLayout {
                        spacing: 4
                        Rectangle { implicitWidth: 6; implicitHeight: 6; radius: 3; color: AppPalette.orange }
                        Text { text: pane.v.leftoverLegend || ""; textFormat: Text.PlainText; font.pixelSize: 10; color: palette.placeholderText }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: palette.mid; opacity: 0.4 }

        // Selection band
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: selectionRow.implicitHeight + 16
            color: palette.base
            RowLayout {
                id: selectionRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 8
                AbstractButton {
                    // Shown when Tab, not a click, brings the focus here.
                    FocusRing { }

                    implicitWidth: selectAllRow.implicitWidth
                    implicitHeight: selectAllRow.implicitHeight
                    contentItem: RowLayout {
                        id: selectAllRow
                        spacing: 6
                        SymbolIcon {
                            name: pane.v.selectAllSymbol || "circle"
                            size: 13
                            color: pane.v.anythingSelected ? DesignStyle.symbolOnWindow(AppPalette.pink) : palette.placeholderText
                        }
                        Text {
                            text: pane.v.selectAllText || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: palette.windowText
                        }
                    }
                    onClicked: pane.manager.toggleSelectAll()
                }
                ZelkorButton {
                    flat: true
                    text: qsTr("仅选残留")
                    font.pixelSize: 11
                    onClicked: pane.manager.selectLeftoversOnly()
                }
                Item { Layout.fillWidth: true }
                SymbolIcon { name: "shield.lefthalf.filled"; size: 10; color: DesignStyle.dimmed }
                Text {
                    text: pane.v.searchScopeText || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: DesignStyle.dimmed
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: palette.mid; opacity: 0.4 }

        // List band
        ZelkorScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: scroll.availableWidth
                spacing: 12

                Item { implicitHeight: 2 }

                // The bundle card
                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    implicitHeight: bundleRow.implicitHeight + 20
                    radius: 8
                    color: palette.base
                    border.width: 1
                    border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
                    RowLayout {
                        id: bundleRow
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 12
                        AbstractButton {
                            // Shown when Tab, not a click, brings the focus here.
                            FocusRing { }

                            enabled: pane.v.isProtected !== true
                            implicitWidth: 18
                            implicitHeight: 18
                            contentItem: SymbolIcon {
                                name: pane.v.includeAppBundle ? "checkmark.circle.fill" : "circle"
                                size: 14
                                color: pane.v.isProtected ? palette.placeholderText
                                       : pane.v.includeAppBundle ? DesignStyle.symbolOnWindow(AppPalette.red) : palette.placeholderText
                                // A protected app's bundle cannot be left out: the box is disabled.
                                opacity: enabled ? 1 : 0.5
                            }
                            onClicked: pane.manager.toggleIncludeAppBundle()
                        }
                        AppGlyph { source: pane.v.iconSource || ""; size: 22 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            RowLayout {
                                spacing: 6
                                Text { textFormat: Text.PlainText; text: qsTr("应用程序本体"); font.pixelSize: 12; font.weight: Font.DemiBold; color: palette.windowText }
                                Text { text: pane.v.bundleKindText || ""; textFormat: Text.PlainText; font.pixelSize: 10; color: palette.placeholderText }
                            }
                            Text {
                                Layout.fillWidth: true
                                text: pane.v.bundlePath || ""
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                font.family: "monospace"
                                font.pixelSize: 10
                                color: DesignStyle.dimmed
                            }
                        }
                        Text { text: pane.v.appSizeText || ""; textFormat: Text.PlainText; font.pixelSize: 12; color: palette.windowText }
                    }
                }

                // No leftovers
                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    visible: pane.v.hasLeftovers !== true
                    implicitHeight: noneRow.implicitHeight + 24
                    radius: 8
                    color: palette.base
                    border.width: 1
                    border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
                    RowLayout {
                        id: noneRow
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 10
                        SymbolIcon { name: "checkmark.seal.fill"; size: 18; color: DesignStyle.symbolOnWindow(AppPalette.green) }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text { textFormat: Text.PlainText; text: pane.v.leftoversHeldText ? qsTr("残留文件仍在使用中") : qsTr("未发现关联隐藏残留"); font.pixelSize: 12; font.weight: Font.DemiBold; color: palette.windowText }
                            Text {
                                Layout.fillWidth: true
                                text: pane.v.leftoversHeldText || qsTr("该应用未在主目录的配置、缓存与数据目录中留下独立的残留文件，仅需移除应用程序本体。")
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 11
                                color: palette.placeholderText
                            }
                        }
                    }
                }

                Text {
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    visible: !!pane.v.inUseText
                    text: pane.v.inUseText || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: DesignStyle.readableOnWindow(AppPalette.orange)
                }

                // The leftover groups, by kind: a group's header and its files are rows
                // of one list; each row draws its slice of the group's rounded panel.
                Column {
                    id: groups
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    visible: pane.v.hasLeftovers === true
                    Repeater {
                        model: pane.manager ? pane.manager.leftovers : null
                        delegate: Item {
                            id: leftover
                            required property int index
                            required property string kind
                            required property string title
                            required property string icon
                            required property string color
                            required property string countText
                            required property string sizeText
                            required property bool checked
                            required property string path
                            required property bool last
                            required property string reasonText
                            readonly property bool isGroup: kind === "group"
                            // Air above every group but the first.
                            readonly property real gap: isGroup && index > 0 ? 10 : 0
                            readonly property real rowHeight: isGroup ? 30 : reasonText.length > 0 ? 66 : 40

                            width: groups.width
                            height: gap + rowHeight

                            Item {
                                y: leftover.gap
                                width: parent.width
                                height: leftover.rowHeight
                                clip: true
                                Rectangle {
                                    x: 0
                                    y: leftover.isGroup ? 0 : -10
                                    width: parent.width
                                    height: parent.height + (leftover.isGroup || !leftover.last ? 10 : 0) + (leftover.isGroup ? 0 : 10)
                                    radius: 8
                                    color: palette.base
                                    border.width: 1
                                    border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
                                }
                                Rectangle {
                                    visible: leftover.isGroup
                                    anchors.fill: parent
                                    anchors.margins: 0.5
                                    anchors.bottomMargin: 0
                                    radius: 8
                                    color: Qt.rgba(0.5, 0.5, 0.5, 0.06)
                                }
                                // The divider under the header, and between the files.
                                Rectangle {
                                    visible: leftover.isGroup || !leftover.last
                                    anchors.bottom: parent.bottom
                                    x: leftover.isGroup ? 0 : 32
                                    width: parent.width - x
                                    height: 0.5
                                    color: Qt.rgba(0.5, 0.5, 0.5, 0.5)
                                }

                                RowLayout {
                                    anchors.fill: parent
                                    anchors.leftMargin: 10
                                    anchors.rightMargin: 10
                                    spacing: leftover.isGroup ? 8 : 10
                                    AbstractButton {
                                        // Shown when Tab, not a click, brings the focus here.
                                        FocusRing { }

                                        implicitWidth: 16
                                        implicitHeight: 16
                                        contentItem: SymbolIcon {
                                            name: leftover.checked ? "checkmark.circle.fill" : "circle"
                                            size: leftover.isGroup ? 12 : 13
                                            color: leftover.checked ? DesignStyle.symbolOnWindow(leftover.isGroup ? AppPalette.pink : AppPalette.red)
                                                                    : palette.placeholderText
                                        }
                                        onClicked: leftover.isGroup ? pane.manager.toggleGroup(leftover.index)
                                                                    : pane.manager.toggleLeftover(leftover.index)
                                    }
                                    SymbolIcon {
                                        visible: leftover.isGroup
                                        name: leftover.icon
                                        size: 12
                                        color: DesignStyle.symbolOnWindow(leftover.color)
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        RowLayout {
                                            Layout.fillWidth: true
                                            spacing: 6
                                            Text {
                                                Layout.fillWidth: !leftover.isGroup
                                                text: leftover.title
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                maximumLineCount: 1
                                                font.family: leftover.isGroup ? Qt.application.font.family : "monospace"
                                                font.pixelSize: leftover.isGroup ? 12 : 11.5
                                                font.weight: leftover.isGroup ? Font.DemiBold : Font.Medium
                                                color: palette.windowText
                                            }
                                            Text {
                                                visible: leftover.isGroup
                                                text: leftover.countText
                                                textFormat: Text.PlainText
                                                font.pixelSize: 10
                                                color: palette.placeholderText
                                            }
                                            Item { Layout.fillWidth: leftover.isGroup }
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            visible: !leftover.isGroup
                                            text: leftover.path
                                            textFormat: Text.PlainText
                                            elide: Text.ElideMiddle
                                            maximumLineCount: 1
                                            font.pixelSize: 10
                                            color: DesignStyle.dimmed
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            visible: leftover.reasonText.length > 0
                                            text: leftover.reasonText
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            maximumLineCount: 2
                                            elide: Text.ElideRight
                                            font.pixelSize: 10
                                            color: DesignStyle.readableOnWindow(AppPalette.red)
                                        }
                                    }
                                    Text {
                                        text: leftover.sizeText
                                        textFormat: Text.PlainText
                                        font.pixelSize: 11
                                        color: palette.placeholderText
                                    }
                                    AbstractButton {
                                        // Shown when Tab, not a click, brings the focus here.
                                        FocusRing { }

                                        visible: !leftover.isGroup
                                        implicitWidth: 14
                                        implicitHeight: 14
                                        contentItem: SymbolIcon { name: "arrow.up.forward.app"; size: 10; color: palette.placeholderText }
                                        ToolTip.visible: hovered
                                        ToolTip.text: qsTr("在文件管理器中显示此文件")
                                        onClicked: pane.manager.revealLeftover(leftover.index)
                                    }
                                }
                                TapHandler {
                                    onTapped: leftover.isGroup ? pane.manager.toggleGroup(leftover.index)
                                                               : pane.manager.toggleLeftover(leftover.index)
                                }
                                TapHandler {
                                    enabled: !leftover.isGroup
                                    acceptedButtons: Qt.RightButton
                                    onTapped: leftoverMenu.popup()
                                }
                                // The Menu key or Shift+F10 on a file's buttons opens its menu at the row.
                                Keys.onPressed: (event) => { if (!leftover.isGroup) leftoverMenu.openForKey(event, leftover) }
                                ZelkorMenu {
                                    id: leftoverMenu
                                    PlainMenuItem { text: pane.v.revealFileMenuText || ""; onTriggered: pane.manager.revealLeftover(leftover.index) }
                                    ZelkorMenuItem { text: qsTr("拷贝路径"); onTriggered: pane.manager.copyLeftoverPath(leftover.index) }
                                }
                            }
                        }
                    }
                }

                Item { implicitHeight: 4 }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: palette.mid; opacity: 0.4 }

        // Action band
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: actionRow.implicitHeight + 24
            color: palette.window
            RowLayout {
                id: actionRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 16
                ColumnLayout {
                    spacing: 2
                    Text { text: pane.v.actionCountText || ""; textFormat: Text.PlainText; font.pixelSize: 10; color: palette.placeholderText }
                    Text {
                        text: pane.v.selectedSizeText || ""
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.bold: true
                        color: DesignStyle.readableOnWindow(AppPalette.pink)
                    }
                }
                Item { Layout.fillWidth: true }
                RowLayout {
                    visible: pane.v.isProtected === true
                    spacing: 6
                    SymbolIcon { name: "lock.shield.fill"; color: palette.placeholderText }
                    Text { textFormat: Text.PlainText; text: qsTr("系统核心组件已锁定保护，不可直接卸载"); font.pixelSize: 12; color: palette.placeholderText }
                }
                // Why the button cannot act, beside it: a Tab stop of its own, since the
                // disabled button is none, so that the keyboard and a screen reader reach it.
                Text {
                    id: blockedReason
                    objectName: "uninstallBlockedReason"
                    visible: pane.v.isProtected !== true && text.length > 0
                    Layout.fillWidth: true
                    Layout.maximumWidth: 320
                    text: pane.v.uninstallBlockedText || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignRight
                    font.pixelSize: 11
                    color: palette.placeholderText
                    activeFocusOnTab: visible
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    FocusRing { control: blockedReason; radiusOfControl: 3 }
                }
                PlainButton {
                    visible: pane.v.isProtected !== true
                    text: pane.v.actionText || ""
                    enabled: pane.v.uninstallEnabled === true
                    prominent: true
                    tint: AppPalette.red
                    Accessible.description: pane.v.uninstallBlockedText || ""
                    onClicked: pane.uninstallRequested()
                }
            }
        }
    }
}
