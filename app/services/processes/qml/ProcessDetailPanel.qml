import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The details of one process group: nine figures, the launch chain, the direct
// children, the path with reveal and copy, and the force-quit button, whose request
// the presenter confirms (naming the group and its process count) before it acts.
// The presenter passes the group (a row of ProcessRankingModel.topGroups, with
// sampled false when its CPU and memory were never sampled), its CPU share and its
// traffic row, if any.
Pane {
    id: panel

    property var group: ({})
    property real cpuSharePercent: 0
    // A row of ProcessNetworkService.rows, or null.
    property var network: null

    // The group's name as the lists show it.
    property string displayName: group.name || ""
    // False for a process known only from elsewhere (the traffic scan): no figures.
    readonly property bool sampled: group.sampled !== false

    signal terminateRequested()

    readonly property int panelPid: group.primaryPid !== undefined && group.primaryPid !== null
                                    ? group.primaryPid
                                    : (group.pids && group.pids.length > 0 ? group.pids[0] : 0)
    // The start time the sample gave the panel's process: the chain, children and
    // threads are of that process only, never of a newcomer under its pid.
    readonly property real panelStartTicks: group.primaryStartTicks !== undefined && group.primaryStartTicks !== null
                                            ? group.primaryStartTicks
                                            : (group.startTicks && group.startTicks.length > 0 ? group.startTicks[0] : 0)
    readonly property string panelPath: group.bundlePath ? group.bundlePath : (group.path || "")
    readonly property string shownPath: group.shownPath || ""

    padding: 12
    onPanelPidChanged: detail.load(panelPid, panelStartTicks)
    onPanelStartTicksChanged: detail.load(panelPid, panelStartTicks)
    Component.onCompleted: detail.load(panelPid, panelStartTicks)

    ProcessDetailModel { id: detail }

    // The chain, the children and the thread count change while the panel is open (a
    // parent ends, a child starts): read again at the monitor's pace, told only when
    // something differs.
    Timer {
        interval: 1000
        repeat: true
        running: panel.visible && detail.loadedPid > 0
        onTriggered: detail.refresh(panel.panelPid, panel.panelStartTicks)
    }

    background: Rectangle {
        radius: 10
        color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(1, 1, 1, 0.85)
        border.width: 0.5
        border.color: DesignStyle.withOpacity(DesignStyle.secondary, 0.35)
    }

    component Tile: Rectangle {
        property string title
        property string symbol
        property string value
        property color valueColor: DesignStyle.primary

        Layout.fillWidth: true
        Layout.minimumWidth: 10
        implicitHeight: tileColumn.implicitHeight + 12
        radius: 7
        color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.04)

        ColumnLayout {
            id: tileColumn
            anchors.fill: parent
            anchors.leftMargin: 7
            anchors.rightMargin: 7
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            spacing: 2
            RowLayout {
                spacing: 3
                SymbolIcon { name: symbol; size: 9; color: DesignStyle.secondary }
                Label { textFormat: Text.PlainText; text: title; font.pixelSize: 9; font.weight: Font.Medium; color: DesignStyle.secondary }
            }
            Label {
                Layout.fillWidth: true
                text: value
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
                elide: Text.ElideRight
                color: DesignStyle.readableOnWindow(valueColor)
            }
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: DesignStyle.withOpacity(DesignStyle.secondary, 0.25)
    }

    contentItem: ColumnLayout {
        spacing: 10

        GridLayout {
            Layout.fillWidth: true
            columns: 4
            columnSpacing: 8
            rowSpacing: 8

            Tile { title: qsTr("CPU"); symbol: "cpu"; valueColor: AppPalette.blue
                   value: panel.sampled ? ProcessText.share(panel.cpuSharePercent) + "%" : "—" }
            Tile { title: qsTr("等效核心"); symbol: "square.stack.3d.up"; valueColor: AppPalette.blue
                   value: panel.sampled ? (panel.group.cpuFraction || 0).toFixed(2) : "—" }
            Tile { objectName: "memoryTile"; title: qsTr("内存"); symbol: "memorychip"; valueColor: AppPalette.indigo
                   value: panel.sampled ? ProcessText.bytes(panel.group.footprintBytes || 0) : "—" }
            Tile { title: qsTr("常驻内存"); symbol: "memorychip"; valueColor: AppPalette.indigo
                   value: panel.sampled ? ProcessText.bytes(panel.group.residentBytes || 0) : "—" }
            Tile { title: qsTr("下行"); symbol: "arrow.down"; valueColor: AppPalette.cyan
                   value: panel.network ? ProcessText.rate(panel.network.downloadRate) : "—" }
            Tile { title: qsTr("上行"); symbol: "arrow.up"; valueColor: AppPalette.green
                   value: panel.network ? ProcessText.rate(panel.network.uploadRate) : "—" }
            Tile { title: qsTr("进程数"); symbol: "square.stack.3d.up"
                   value: String(panel.group.processCount || 0) }
            Tile { title: qsTr("线程数"); symbol: "slider.horizontal.3"
                   value: detail.threadCount > 0 ? String(detail.threadCount) : "—" }
            Tile { title: qsTr("端口"); symbol: "network"; valueColor: AppPalette.green
                   value: panel.network && panel.network.listeningPorts.length > 0
                          ? String(panel.network.listeningPorts.length) : "—" }
        }

        Divider {}

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            RowLayout {
                spacing: 4
                SymbolIcon { name: "info.circle"; size: 11; color: DesignStyle.secondary }
                Label { textFormat: Text.PlainText; text: qsTr("启动链 · 为什么在运行"); font.pixelSize: 11; font.weight: Font.DemiBold
                        color: DesignStyle.secondary }
            }
            RowLayout {
                visible: detail.isLoading
                spacing: 8
                ZelkorBusyIndicator { implicitWidth: 16; implicitHeight: 16; running: parent.visible }
                Label { textFormat: Text.PlainText; text: qsTr("正在追溯…"); font.pixelSize: 11; color: DesignStyle.secondary }
            }
            ProcessChainList {
                objectName: "chainList"
                visible: !detail.isLoading && detail.hasChain
                Layout.fillWidth: true
                detail: detail
                rowSpacing: 6
                rowPadding: 0
            }
            RowLayout {
                visible: !detail.isLoading && detail.hasChain && detail.hasExitedParent
                spacing: 4
                SymbolIcon { name: "exclamationmark.triangle"; size: 11; color: DesignStyle.symbolOnWindow(AppPalette.yellow) }
                Label { textFormat: Text.PlainText; text: qsTr("启动它的父进程已退出"); font.pixelSize: 11; color: DesignStyle.readableOnWindow(AppPalette.yellow) }
            }
            Label {
                textFormat: Text.PlainText
                visible: !detail.isLoading && !detail.hasChain
                text: qsTr("无法读取启动链(进程已退出或权限不足)")
                font.pixelSize: 11
                color: DesignStyle.secondary
            }
        }

        Divider { visible: detail.children.length > 0 }

        ColumnLayout {
            visible: detail.children.length > 0
            Layout.fillWidth: true
            spacing: 6
            RowLayout {
                spacing: 4
                SymbolIcon { name: "chevron.right"; size: 11; color: DesignStyle.secondary }
                Label { textFormat: Text.PlainText; text: qsTr("子进程 · %1").arg(detail.children.length); font.pixelSize: 11
                        font.weight: Font.DemiBold; color: DesignStyle.secondary }
            }
            Repeater {
                model: detail.children.slice(0, 12)
                RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 6
                    Label { Layout.fillWidth: true; Layout.maximumWidth: Math.min(260, implicitWidth)
                            text: modelData.name; textFormat: Text.PlainText; elide: Text.ElideMiddle
                            font.pixelSize: 12; color: DesignStyle.secondary }
                    Label { text: String(modelData.pid); textFormat: Text.PlainText; font.pixelSize: 10
                            color: DesignStyle.tertiary }
                    Item { Layout.fillWidth: true }
                }
            }
            Label {
                textFormat: Text.PlainText
                visible: detail.children.length > 12
                text: qsTr("… 还有 %1 个").arg(detail.children.length - 12)
                font.pixelSize: 10
                color: DesignStyle.tertiary
            }
        }

        Divider { objectName: "pathDivider" }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Label {
                visible: panel.panelPath.length > 0
                Layout.fillWidth: true
                text: panel.shownPath
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.family: "monospace"
                font.pixelSize: 10
                color: DesignStyle.tertiary
                HoverHandler { id: pathHover }
                ToolTip {
                    id: pathTip
                    visible: pathHover.hovered
                    text: panel.shownPath
                    contentItem: Text {
                        text: pathTip.text
                        textFormat: Text.PlainText
                        font: pathTip.font
                        color: pathTip.palette.toolTipText
                    }
                }
            }
            ZelkorToolButton {
                visible: panel.panelPath.length > 0
                symbol: "folder"
                symbolColor: DesignStyle.secondary
                onClicked: PathActions.reveal(panel.panelPath)
                Accessible.name: qsTr("在文件管理器中显示")
            }
            ZelkorToolButton {
                visible: panel.panelPath.length > 0
                symbol: "doc.on.doc"
                symbolColor: DesignStyle.secondary
                onClicked: PathActions.copyPath(panel.panelPath)
                Accessible.name: qsTr("拷贝路径")
            }
            Item { Layout.fillWidth: panel.panelPath.length === 0 }
            ZelkorButton {
                objectName: "forceQuitButton"
                // The kernel's own threads are not the user's to end.
                visible: panel.group.canEnd !== false
                text: qsTr("强制退出")
                destructive: true
                onClicked: panel.terminateRequested()
            }
        }
    }
}
