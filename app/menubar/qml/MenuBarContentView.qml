import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The tray panel's content, 295 wide: the title with the hottest temperature, the
// status banner, the four collapsible sections (CPU, memory, network, neural engine),
// the keep-awake and privacy switches and the open and quit buttons. It samples
// nothing itself: the figures come from the controller's monitors.
Pane {
    id: view

    property MenuBarController controller
    property PrivacyMonitor privacy
    signal openApp()
    signal quitApp()
    // Escape with nothing of the panel's own open (a menu or the question closes first).
    signal closeRequested()

    readonly property MenuBarPanelModel model: panelModel

    width: 295
    padding: 12
    Keys.onEscapePressed: view.closeRequested()
    background: Rectangle { color: palette.window }

    MenuBarPanelModel {
        id: panelModel
        controller: view.controller
    }

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            SymbolIcon { name: "gauge.with.dots.needle.67percent"; size: 16; color: DesignStyle.symbolOnWindow(AppPalette.pink) }
            Label {
                textFormat: Text.PlainText
                text: qsTr("Zelkor Pro")
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: DesignStyle.primary
            }
            Item { Layout.fillWidth: true }
            Label {
                textFormat: Text.PlainText
                visible: panelModel.hottestText !== ""
                text: panelModel.hottestText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: DesignStyle.secondary
            }
        }

        Rectangle {
            Layout.fillWidth: true
            visible: panelModel.statusMessage !== ""
            implicitHeight: banner.implicitHeight + 6
            radius: 5
            color: Qt.rgba(AppPalette.green.r, AppPalette.green.g, AppPalette.green.b, 0.12)
            RowLayout {
                id: banner
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                spacing: 5
                SymbolIcon { name: "checkmark.circle.fill"; size: 11; color: DesignStyle.symbolOnWindow(AppPalette.green) }
                Label {
                    Layout.fillWidth: true
                    text: panelModel.statusMessage
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: DesignStyle.readableOnWindow(AppPalette.green)
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: DesignStyle.withOpacity(DesignStyle.primary, 0.1) }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            PanelSection {
                domain: "cpu"
                symbol: "cpu"
                label: qsTr("CPU")
                accent: AppPalette.blue
                expanded: panelModel.selectedDomain === domain
                fraction: panelModel.cpuFraction
                onToggled: panelModel.toggle(domain)
                figures: Label {
                    textFormat: Text.PlainText
                    text: panelModel.cpuPercent
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: DesignStyle.readableOnWindow(AppPalette.blue)
                }
                PanelGroupList {
                    rows: panelModel.cpuGroups
                    model: panelModel
                    valueColor: AppPalette.blue
                    valueWidth: 42
                    waitingText: qsTr("正在采样 CPU 进程...")
                }
            }

            PanelSection {
                domain: "memory"
                symbol: "memorychip"
                label: qsTr("内存")
                accent: AppPalette.indigo
                expanded: panelModel.selectedDomain === domain
                fraction: panelModel.memoryFraction
                onToggled: panelModel.toggle(domain)
                figures: [
                    Label {
                        textFormat: Text.PlainText
                        visible: panelModel.memoryUsed !== ""
                        text: panelModel.memoryUsed
                        font.pixelSize: 10
                        color: DesignStyle.secondary
                    },
                    Label {
                        textFormat: Text.PlainText
                        text: panelModel.memoryPercent
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: DesignStyle.readableOnWindow(AppPalette.indigo)
                    }
                ]
                PanelGroupList {
                    rows: panelModel.memoryGroups
                    model: panelModel
                    valueColor: AppPalette.indigo
                    valueWidth: 55
                    waitingText: qsTr("正在采样内存进程...")
                }
            }

            PanelSection {
                domain: "network"
                symbol: "network"
                label: qsTr("网络")
                accent: AppPalette.green
                showsBar: false
                expanded: panelModel.selectedDomain === domain
                onToggled: panelModel.toggle(domain)
                figures: [
                    Label {
                        textFormat: Text.PlainText
                        text: panelModel.downloadText
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: DesignStyle.readableOnWindow(AppPalette.cyan)
                    },
                    Label {
                        textFormat: Text.PlainText
                        text: panelModel.uploadText
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: DesignStyle.readableOnWindow(AppPalette.green)
                    }
                ]
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    visible: panelModel.networkRows.length === 0
                    topPadding: 2
                    bottomPadding: 2
                    text: qsTr("正在检测网络进程...")
                    font.pixelSize: 10
                    color: DesignStyle.secondary
                }
                // Counted: rows update in place each refresh instead of being rebuilt in the layout.
                Repeater {
                    model: panelModel.networkRows.length
                    PanelNetworkRow {
                        required property int index
                        item: panelModel.networkRows[index] || ({})
                        model: panelModel
                    }
                }
            }

            PanelSection {
                domain: "ane"
                // No figure of a device the machine does not have.
                visible: panelModel.anePresent
                symbol: "brain.head.profile"
                label: qsTr("ANE 神经引擎")
                accent: AppPalette.purple
                expanded: panelModel.selectedDomain === domain
                fraction: panelModel.aneFraction
                onToggled: panelModel.toggle(domain)
                figures: [
                    Label {
                        textFormat: Text.PlainText
                        visible: panelModel.anePower !== ""
                        Layout.minimumWidth: 42
                        horizontalAlignment: Text.AlignRight
                        text: panelModel.anePower
                        font.pixelSize: 11
                        color: DesignStyle.secondary
                    },
                    Label {
                        textFormat: Text.PlainText
                        Layout.minimumWidth: 32
                        horizontalAlignment: Text.AlignRight
                        text: panelModel.anePercent
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: DesignStyle.readableOnWindow(AppPalette.purple)
                    }
                ]
                RowLayout {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 2
                    visible: panelModel.anePowerLine !== ""
                    Label { textFormat: Text.PlainText; text: qsTr("实时功耗"); font.pixelSize: 10; color: DesignStyle.secondary }
                    Item { Layout.fillWidth: true }
                    Label { textFormat: Text.PlainText; text: panelModel.anePowerLine; font.pixelSize: 10; color: DesignStyle.secondary }
                }
                Repeater {
                    model: panelModel.aneClients.length
                    PanelAneClientRow {
                        required property int index
                        client: panelModel.aneClients[index] || ({})
                        model: panelModel
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: panelModel.aneClients.length === 0
                    spacing: 6
                    SymbolIcon { name: "checkmark.circle"; size: 11; color: DesignStyle.symbolOnWindow(AppPalette.purple) }
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: qsTr("ANE 待机中 · 随时就绪")
                        font.pixelSize: 11
                        color: DesignStyle.secondary
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: DesignStyle.withOpacity(DesignStyle.primary, 0.1) }

        MenuBarFooter {
            Layout.fillWidth: true
            controller: view.controller
            privacy: view.privacy
            onOpenApp: view.openApp()
            onQuitApp: view.quitApp()
        }
    }

    // Ending a process always asks first, naming it.
    Popup {
        id: confirm
        parent: view
        x: (view.width - width) / 2
        y: 60
        width: view.width - 40
        modal: true
        // A dialog holds the keyboard while open, so Escape reaches it.
        focus: true
        // Its first button takes the keyboard when it opens.
        onOpened: DesignStyle.focusFirstWithin(contentItem)
        padding: 12
        visible: panelModel.confirmText !== ""
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: panelModel.cancelTermination()
        contentItem: Column {
            // Tab and Shift+Tab go round the dialog's own controls.
            Keys.onTabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(confirm.contentItem, true)
            Keys.onBacktabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(confirm.contentItem, false)
            spacing: 10
            Label {
                width: confirm.availableWidth
                text: panelModel.confirmText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: DesignStyle.primary
            }
            Row {
                spacing: 8
                anchors.right: parent.right
                ZelkorButton { text: qsTr("取消"); onClicked: panelModel.cancelTermination() }
                ZelkorButton {
                    objectName: "confirmEnd"
                    text: panelModel.confirmForce ? qsTr("强制退出") : qsTr("结束")
                    enabled: panelModel.confirmReady
                    destructive: true
                    onClicked: panelModel.confirmTermination()
                }
            }
        }
    }
}
