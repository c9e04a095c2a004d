import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The monitor domain's overview: chip header with usage rings, a masonry of metric cards
// and the busiest process groups, over the domain's two monitors.
ZelkorScrollView {
    id: screen
    objectName: "systemOverview"

    property SystemMonitorModel systemMonitor: null
    property SensorMonitorModel sensorMonitor: null

    function tint(name) {
        if (name === "secondary") return DesignStyle.secondary
        return AppPalette[name] !== undefined ? AppPalette[name] : AppPalette.accent
    }

    // The model's map becomes a script value once per change here; every field reads
    // this instead of converting the whole map again for each binding.
    readonly property var header: overview.header
    // One property per card, each notified only when that card changed.
    readonly property QtObject cards: overview.cardMap

    SystemOverviewModel {
        id: overview
        systemMonitor: screen.systemMonitor
        sensorMonitor: screen.sensorMonitor
    }

    // What the cards lie on: the detail column's window colour.
    readonly property color backdrop: palette.window

    contentWidth: availableWidth
    clip: true

    ColumnLayout {
        width: screen.availableWidth - 40
        x: 20
        y: 20
        spacing: 16

        SectionCard {
            objectName: "unsupportedCard"
            backdrop: screen.backdrop
            visible: overview.state === "unsupported"
            Layout.fillWidth: true
            title: qsTr("遥测不可用")
            icon: "exclamationmark.triangle.fill"
            iconColor: AppPalette.yellow
            Text {
                Layout.fillWidth: true
                text: qsTr("系统总览需要硬件传感器，当前环境不可用。")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: DesignStyle.secondary
            }
        }

        SectionCard {
            objectName: "waitingCard"
            backdrop: screen.backdrop
            visible: overview.state === "waiting"
            Layout.fillWidth: true
            title: qsTr("系统总览")
            icon: "cpu"
            iconColor: AppPalette.pink
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                ZelkorBusyIndicator { running: visible; implicitWidth: 20; implicitHeight: 20 }
                Text {
                    text: qsTr("正在读取传感器…")
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: DesignStyle.secondary
                }
            }
        }

        ZelkorCard {
            objectName: "chipHeader"
            backdrop: screen.backdrop
            visible: overview.state === "live"
            Layout.fillWidth: true

            ColumnLayout {
                anchors.fill: parent
                spacing: 18

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 14
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        width: 52
                        height: 52
                        radius: 12
                        color: DesignStyle.withOpacity(AppPalette.pink, 0.14)
                        SymbolIcon { anchors.centerIn: parent; name: "cpu"; size: 24; color: DesignStyle.symbolOnWindow(AppPalette.pink) }
                    }
                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        spacing: 4
                        Text {
                            text: screen.header.title || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 22
                            font.bold: true
                            color: DesignStyle.primary
                        }
                        Text {
                            text: screen.header.coreSummary || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            color: DesignStyle.secondary
                        }
                    }
                    Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        spacing: 6
                        StatusBadge {
                            Layout.alignment: Qt.AlignRight
                            text: screen.header.thermalLabel || "—"
                            color: screen.tint(screen.header.thermalColor || "secondary")
                        }
                        StatusBadge {
                            Layout.alignment: Qt.AlignRight
                            text: screen.header.powerSource || ""
                            color: AppPalette.green
                        }
                        Text {
                            Layout.alignment: Qt.AlignRight
                            visible: screen.header.uptime !== undefined
                            text: screen.header.uptime || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: DesignStyle.tertiary
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 14
                    // Each ring's roles are told only when they changed.
                    Repeater {
                        model: overview.rings
                        ColumnLayout {
                            id: ringCell
                            required property string label
                            required property real value
                            required property string text
                            required property string tint
                            required property string base
                            required property list<real> series
                            required property bool sparkline
                            readonly property color tintColor: screen.tint(tint)
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            spacing: 9
                            RingGauge {
                                Layout.alignment: Qt.AlignHCenter
                                value: Math.max(0, ringCell.value)
                                size: 92
                                lineWidth: 9
                                color: ringCell.tintColor
                                gradientEndColor: AppPalette.gradientEndColor(ringCell.tintColor)
                                trackColor: DesignStyle.withOpacity(DesignStyle.primary, 0.08)
                                // A frame as wide as the ring's opening, not one that wraps the
                                // figure: a figure that gains or loses a digit (9 % to 10 %)
                                // resized a wrapping column, and that drew a second, empty
                                // frame after the sample's own.
                                Item {
                                    width: 92 - 2 * 9
                                    height: figure.height - 1 + unit.height
                                    Text {
                                        id: figure
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: ringCell.text
                                        textFormat: Text.PlainText
                                        font.pixelSize: 21
                                        font.weight: Font.Black
                                        color: DesignStyle.readableOnWindow(ringCell.tintColor)
                                    }
                                    Text {
                                        id: unit
                                        y: figure.height - 1
                                        textFormat: Text.PlainText
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: "%"
                                        font.pixelSize: 9
                                        font.bold: true
                                        color: DesignStyle.secondary
                                    }
                                }
                            }
                            Text {
                                Layout.alignment: Qt.AlignHCenter
                                text: ringCell.label
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.bold: true
                                color: DesignStyle.secondary
                            }
                            Item {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 20
                                Sparkline {
                                    anchors.fill: parent
                                    visible: ringCell.sparkline
                                    values: ringCell.series
                                    color: screen.tint(ringCell.base)
                                }
                            }
                        }
                    }
                }
            }
        }

        ZelkorCard {
            objectName: "staleBanner"
            backdrop: screen.backdrop
            visible: overview.state === "live" && overview.stale
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                spacing: 10
                SymbolIcon { name: "exclamationmark.triangle"; color: DesignStyle.symbolOnWindow(AppPalette.yellow) }
                Text {
                    Layout.fillWidth: true
                    text: qsTr("传感器读数已过期，正在等待下一次采样。")
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: DesignStyle.secondary
                }
            }
        }

        MasonryContainer {
            objectName: "cardGrid"
            visible: overview.state === "live"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            minColumnWidth: 340
            maxColumns: 4
            spacing: 16

            OverviewCard {
                objectName: "cpuCard"
                backdrop: screen.backdrop
                title: "CPU"; icon: "cpu"; iconColor: AppPalette.blue
                details: screen.cards.cpu
            }
            OverviewCard {
                objectName: "gpuCard"
                backdrop: screen.backdrop
                visible: screen.cards.gpu !== undefined
                title: "GPU"; icon: "display"; iconColor: AppPalette.orange
                details: screen.cards.gpu
            }
            OverviewCard {
                objectName: "memoryCard"
                backdrop: screen.backdrop
                title: qsTr("内存"); icon: "memorychip"; iconColor: AppPalette.indigo
                details: screen.cards.memory
            }
            OverviewCard {
                objectName: "networkCard"
                backdrop: screen.backdrop
                title: qsTr("网络"); icon: "network"; iconColor: AppPalette.green
                details: screen.cards.network
            }
            OverviewCard {
                objectName: "powerCard"
                backdrop: screen.backdrop
                visible: screen.cards.power !== undefined
                title: qsTr("功耗"); icon: "bolt.fill"; iconColor: AppPalette.orange
                details: screen.cards.power
            }
            OverviewCard {
                objectName: "aneCard"
                backdrop: screen.backdrop
                visible: screen.cards.ane !== undefined
                title: qsTr("神经引擎"); icon: "brain.head.profile"; iconColor: AppPalette.purple
                details: screen.cards.ane
            }
            OverviewCard {
                objectName: "storageCard"
                backdrop: screen.backdrop
                visible: screen.cards.storage !== undefined
                title: qsTr("存储"); icon: "internaldrive.fill"; iconColor: AppPalette.teal
                details: screen.cards.storage
            }
        }

        // The busiest groups through the shared process list: its sort, icons, per-machine
        // CPU share and the why-running popover, over this screen's sensor monitor.
        ProcessListView {
            objectName: "processList"
            backdrop: screen.backdrop
            visible: overview.state === "live" && rowCount > 0
            Layout.fillWidth: true
            monitor: screen.sensorMonitor
            rowLimit: 12
        }

        Item { Layout.preferredHeight: 20 }
    }
}
