import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The sensors screen: a header with the tab picker, then the hardware telemetry cards and the
// busiest processes, or the system inspector, over this screen's own sensor monitor (one sample
// every 2 s while shown). Tells when sensors are unsupported, not read yet or out of date.
ZelkorScrollView {
    id: screen
    objectName: "sensorsScreen"

    // A monitor handed in (tests); without one the screen runs its own.
    property SensorMonitorModel monitor: null
    readonly property SensorMonitorModel activeMonitor: monitor ? monitor : ownMonitor
    // "hardware" or "inspector"; not kept beyond this screen.
    property string tabMode: "hardware"

    readonly property var tabModes: ["inspector", "hardware"]
    readonly property var tabLabels: [qsTr("System Inspector"), qsTr("Hardware & SMC")]

    SensorMonitorModel {
        id: ownMonitor
        interval: 2
        processLimit: 15
        measuresCoreFrequencies: true
        measuresAcceleratorPower: true
    }

    SensorsScreenModel {
        id: sensors
        objectName: "sensorsModel"
        monitor: screen.activeMonitor
    }

    // The cards of the current snapshot by name; an absent name is a card left out.
    readonly property var entries: {
        const byCard = {}
        for (const entry of sensors.cards) byCard[entry.card] = entry
        return byCard
    }

    onVisibleChanged: visible ? activeMonitor.start() : activeMonitor.stop()
    Component.onCompleted: if (visible) activeMonitor.start()
    Component.onDestruction: activeMonitor.stop()

    contentWidth: availableWidth
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn

    ColumnLayout {
        width: screen.availableWidth - 48
        x: 24
        y: 16
        spacing: 16

        ZelkorCard {
            objectName: "sensorsHeader"
            Layout.fillWidth: true
            padding: 16

            RowLayout {
                anchors.fill: parent
                spacing: 12
                Rectangle {
                    Layout.preferredWidth: 34
                    Layout.preferredHeight: 34
                    radius: 9
                    color: DesignStyle.withOpacity(AppPalette.pink, 0.12)
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "gauge.with.dots.needle.67percent"
                        size: 17
                        color: DesignStyle.symbolOnWindow(AppPalette.pink)
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: screen.tabMode === "hardware" ? qsTr("Live Hardware Telemetry")
                                                            : qsTr("System Diagnostics & Inspector")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: DesignStyle.primary
                    }
                    Text {
                        Layout.fillWidth: true
                        text: screen.tabMode === "hardware" ? qsTr("Fans, temperatures, power draw and SMC sensors.")
                                                            : qsTr("Memory footprint, port bindings, core scheduling & VRAM.")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        color: DesignStyle.secondary
                    }
                }
                SegmentedPicker {
                    objectName: "tabPicker"
                    options: screen.tabLabels
                    currentIndex: screen.tabModes.indexOf(screen.tabMode)
                    onActivated: index => screen.tabMode = screen.tabModes[index]
                }
            }
        }

        ZelkorCard {
            objectName: "unsupportedPanel"
            visible: sensors.state === "unsupported"
            Layout.fillWidth: true
            padding: 16
            ColumnLayout {
                anchors.fill: parent
                spacing: 6
                RowLayout {
                    spacing: 6
                    SymbolIcon { name: "exclamationmark.triangle"; size: 13; color: DesignStyle.primary }
                    Text {
                        text: qsTr("Sensors unavailable")
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: DesignStyle.primary
                    }
                }
                Text {
                    objectName: "unsupportedReason"
                    Layout.fillWidth: true
                    text: sensors.unsupportedReason
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: DesignStyle.secondary
                }
            }
        }

        ZelkorCard {
            objectName: "readingRow"
            visible: sensors.state === "reading"
            Layout.fillWidth: true
            padding: 16
            RowLayout {
                anchors.fill: parent
                spacing: 10
                ZelkorBusyIndicator { running: visible; implicitWidth: 18; implicitHeight: 18 }
                Text {
                    Layout.fillWidth: true
                    text: qsTr("Reading sensors…")
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: DesignStyle.secondary
                }
            }
        }

        TelemetryNotice {
            objectName: "staleBanner"
            visible: sensors.state === "live" && sensors.stale
            Layout.fillWidth: true
            symbol: "clock.badge.exclamationmark"
            text: qsTr("Sensor readings are out of date.")
        }

        // The hardware tab: six card slots in their fixed order, then the process list.
        Repeater {
            model: ["fans", "temperatures", "cores", "gpu", "ane", "power"]
            TelemetryCard {
                required property string modelData
                objectName: modelData + "Slot"
                Layout.fillWidth: true
                entry: screen.entries[modelData]
                visible: sensors.state === "live" && screen.tabMode === "hardware" && entry !== undefined
            }
        }

        Loader {
            objectName: "processList"
            Layout.fillWidth: true
            active: sensors.state === "live" && screen.tabMode === "hardware" && sensors.hasProcessGroups
            visible: active
            sourceComponent: ProcessListView {
                monitor: screen.activeMonitor
                rowLimit: 12
            }
        }

        Loader {
            objectName: "inspector"
            Layout.fillWidth: true
            Layout.minimumHeight: 450
            Layout.preferredHeight: Math.max(450, item ? item.implicitHeight : 0)
            active: sensors.state === "live" && screen.tabMode === "inspector"
            visible: active
            source: Qt.resolvedUrl("SystemInspectorView.qml")
            onLoaded: if ("sensorMonitor" in item) item.sensorMonitor = screen.activeMonitor
        }

        Item { Layout.preferredHeight: 0 }
    }
}
