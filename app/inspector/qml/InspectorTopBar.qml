import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The inspector's top bar: the domain chips, the filter field and the toolbar of the
// domain shown (sort menu and refresh for the network, the purge button for memory),
// in a box of 250 that never grows over the filter. Compact when the full buttons of the
// domain shown would not fit that box (a long translation): then the buttons show only
// their symbol, with their label as the tooltip. The window's width plays no part.
Rectangle {
    id: bar
    objectName: "inspectorTopBar"

    property SystemInspectorViewModel model
    readonly property int toolbarWidth: 250
    property string refreshTitle: qsTr("刷新")
    property string purgeTitle: qsTr("释放未活跃内存")
    // What the full toolbar of the domain shown needs: its controls with their labels.
    readonly property real fullToolbarWidth: {
        if (!bar.model) return 0
        if (bar.model.selectedDomain === "Network")
            return sortMenu.implicitWidth + 8
                   + Math.max(86, refreshButton.leftPadding + refreshButton.rightPadding + 16 + refreshMetrics.advanceWidth)
        if (bar.model.selectedDomain === "Memory")
            return purgeButton.leftPadding + purgeButton.rightPadding + 16 + purgeMetrics.advanceWidth
        return 0
    }
    readonly property bool compact: fullToolbarWidth > toolbarWidth
    // The chip under the pointer; leaving a chip clears it only while it is still that chip.
    property string hoveredDomain: ""

    color: palette.window
    implicitHeight: 52

    TextMetrics { id: refreshMetrics; font.pixelSize: 11; text: bar.refreshTitle }
    TextMetrics { id: purgeMetrics; font.pixelSize: 11; text: bar.purgeTitle }
    TextMetrics { id: placeholderMetrics; font: filter.font; text: filter.placeholderText }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        Rectangle {
            objectName: "domainSelector"
            implicitWidth: chips.implicitWidth + 2
            implicitHeight: chips.implicitHeight + 2
            radius: 6
            color: DesignStyle.withOpacity(DesignStyle.primary, 0.06)
            border.width: 1
            border.color: DesignStyle.withOpacity(DesignStyle.primary, 0.10)

            Row {
                id: chips
                anchors.centerIn: parent
                spacing: 1
                Repeater {
                    model: bar.model ? bar.model.domainRawValues : []
                    AbstractButton {
                        // Shown when Tab, not a click, brings the focus here.
                        FocusRing { }

                        id: chip
                        required property string modelData
                        required property int index
                        readonly property bool selected: bar.model.selectedDomain === chip.modelData
                        readonly property string title: bar.model.domainTitles[chip.index]
                        objectName: "chip" + chip.modelData
                        implicitWidth: chipText.implicitWidth + 22
                        implicitHeight: 22
                        hoverEnabled: true
                        onHoveredChanged: {
                            if (hovered) bar.hoveredDomain = chip.modelData
                            else if (bar.hoveredDomain === chip.modelData) bar.hoveredDomain = ""
                        }
                        onClicked: bar.model.selectedDomain = chip.modelData
                        Accessible.name: chip.title
                        Accessible.selected: chip.selected
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        ToolTip.text: chip.title
                        background: Rectangle {
                            radius: 5
                            // Deepened under its white title when selected.
                            color: chip.selected ? DesignStyle.filled(AppPalette.accent)
                                                 : (bar.hoveredDomain === chip.modelData
                                                    ? DesignStyle.withOpacity(DesignStyle.primary, 0.05) : "transparent")
                        }
                        contentItem: Text {
                            id: chipText
                            text: chip.title
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: chip.selected ? "white" : DesignStyle.primary
                        }
                    }
                }
            }
        }

        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }

        ZelkorTextField {
            id: filter
            objectName: "filterField"
            search: true
            // Wide enough for its whole placeholder in the interface's language, within
            // the bounds the top bar leaves it.
            Layout.preferredWidth: Math.min(Layout.maximumWidth, Math.max(146,
                Math.ceil(placeholderMetrics.advanceWidth) + leftPadding + rightPadding + 2))
            Layout.minimumWidth: 108
            Layout.maximumWidth: 236
            placeholderText: qsTr("过滤进程、端口...")
            text: bar.model ? bar.model.searchQuery : ""
            onTextEdited: bar.model.searchQuery = text
            font.pixelSize: 12
            topPadding: 4
            bottomPadding: 4
        }

        // The toolbar of the domain shown, in a fixed 250 pt box aligned to its end.
        Item {
            objectName: "toolbarBox"
            Layout.preferredWidth: bar.toolbarWidth
            Layout.minimumWidth: bar.toolbarWidth
            Layout.fillHeight: true

            RowLayout {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                visible: bar.model !== null && bar.model.selectedDomain === "Network"

                ZelkorMenuButton {
                    id: sortMenu
                    objectName: "sortMenu"
                    Accessible.name: qsTr("排序")
                    model: bar.model ? bar.model.networkSortTitles : []
                    currentIndex: bar.model ? bar.model.networkSort : 0
                    onActivated: (index) => bar.model.networkSort = index
                    font.pixelSize: 11
                }
                ZelkorButton {
                    id: refreshButton
                    objectName: "refreshButton"
                    Layout.minimumWidth: 86
                    font.pixelSize: 11
                    ToolTip.visible: hovered
                    ToolTip.text: bar.refreshTitle
                    onClicked: bar.model.refresh(true)
                    contentItem: Item {
                        implicitWidth: refreshLabel.implicitWidth
                        implicitHeight: refreshLabel.implicitHeight
                        ZelkorBusyIndicator {
                            anchors.centerIn: parent
                            width: 16
                            height: 16
                            visible: bar.model !== null && bar.model.showsScanProgress
                            running: visible
                        }
                        Row {
                            id: refreshLabel
                            anchors.centerIn: parent
                            visible: bar.model === null || !bar.model.showsScanProgress
                            spacing: 4
                            SymbolIcon { name: "arrow.clockwise"; size: 12; color: DesignStyle.primary }
                            Text { objectName: "refreshLabel"; visible: !bar.compact
                                   text: bar.refreshTitle; font.pixelSize: 11; color: DesignStyle.primary
                                   textFormat: Text.PlainText }
                        }
                    }
                }
            }

            ZelkorButton {
                id: purgeButton
                objectName: "purgeButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.model !== null && bar.model.selectedDomain === "Memory"
                enabled: bar.model !== null && !bar.model.isPurgingMemory
                font.pixelSize: 11
                background: Rectangle {
                    implicitHeight: 26
                    radius: 5
                    // Deepened under its white title, darker still while pressed.
                    color: parent.down ? Qt.darker(DesignStyle.filled(AppPalette.accent), 1.15) : DesignStyle.filled(AppPalette.accent)
                    opacity: parent.enabled ? 1 : 0.5

                    FocusRing {
                        control: purgeButton
                        radiusOfControl: 5
                    }
                }
                ToolTip.visible: hovered
                ToolTip.text: bar.purgeTitle
                onClicked: bar.model.purgeInactiveMemory()
                contentItem: Item {
                    implicitWidth: purgeLabel.implicitWidth
                    implicitHeight: purgeLabel.implicitHeight
                    ZelkorBusyIndicator {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        visible: bar.model !== null && bar.model.isPurgingMemory
                        running: visible
                    }
                    Row {
                        id: purgeLabel
                        anchors.centerIn: parent
                        visible: bar.model === null || !bar.model.isPurgingMemory
                        spacing: 4
                        SymbolIcon { name: "arrow.triangle.2.circlepath"; size: 12; color: "white" }
                        Text { objectName: "purgeLabel"; visible: !bar.compact
                               text: bar.purgeTitle; font.pixelSize: 11; color: "white"
                               textFormat: Text.PlainText }
                    }
                }
            }
        }
    }
}
