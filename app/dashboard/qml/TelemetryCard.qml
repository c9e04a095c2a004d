import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// One card of the hardware tab, drawn from its entry (HardwareTelemetry): fans, temperatures,
// CPU cores, GPU, neural engine or power; or the notice naming why the card's source is missing.
// The temperature list's expansion is the only state and outlives new snapshots. Rows are
// counted, not listed: a new snapshot with as many rows updates them in place instead of
// rebuilding them inside their layouts.
ZelkorCard {
    id: card

    property var entry
    readonly property var fields: entry || ({})
    readonly property string kind: fields.kind || ""
    property bool sensorsExpanded: false

    readonly property var titles: ({
        fans: ["fanblade", "Fans"], temperatures: ["thermometer.medium", "Temperatures"], cores: ["cpu", "CPU Cores"],
        gpu: ["display", "GPU"], ane: ["brain.head.profile", "Apple Neural Engine (ANE)"], power: ["bolt", "Power"]
    })

    // A linear bar: the track and the share `fraction` (0...1) of it filled in `color`.
    component Meter: Item {
        property real fraction
        property color color
        implicitHeight: 6
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: DesignStyle.withOpacity(DesignStyle.primary, 0.08)
        }
        Rectangle {
            width: parent.width * Math.max(0, Math.min(1, parent.fraction))
            height: parent.height
            radius: height / 2
            color: parent.color
        }
    }

    // The GPU's detail rows, or the accelerator's power row.
    readonly property var details: kind === "gpu" ? (fields.details || [])
                                 : kind === "ane" ? (fields.power ? [{ label: qsTr("Real-time Power"), value: fields.power }] : [])
                                 : []

    function tint(name) { return AppPalette[name] !== undefined ? AppPalette[name] : DesignStyle.secondary }

    padding: 16

    ColumnLayout {
        anchors.fill: parent
        spacing: card.kind === "cores" ? 14 : 10

        // The notice: the card's symbol and why its source is missing.
        RowLayout {
            objectName: "notice"
            visible: card.kind === "notice"
            Layout.fillWidth: true
            spacing: 10
            SymbolIcon { name: card.fields.symbol || ""; size: 14; color: DesignStyle.secondary }
            Text {
                Layout.fillWidth: true
                text: card.fields.text || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: DesignStyle.secondary
            }
        }

        RowLayout {
            visible: card.kind !== "notice" && card.kind !== ""
            Layout.fillWidth: true
            spacing: 6
            SymbolIcon {
                name: card.titles[card.kind] ? card.titles[card.kind][0] : ""
                size: 14
                color: DesignStyle.primary
            }
            Text {
                text: card.titles[card.kind] ? card.titles[card.kind][1] : ""
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: DesignStyle.primary
            }
            Item { Layout.fillWidth: true }
            Text {
                visible: card.kind === "ane" && text.length > 0
                text: card.kind === "ane" ? card.fields.watts : ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: DesignStyle.readableOnWindow(AppPalette.purple)
            }
        }

        // Fans: speed and, when known, the maximum.
        Repeater {
            model: card.kind === "fans" ? (card.fields.rows || []).length : 0
            RowLayout {
                required property int index
                readonly property var modelData: card.fields.rows[index] || ({})
                Layout.fillWidth: true
                Text {
                    text: modelData.label
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: DesignStyle.secondary
                }
                // The fan's name from the hardware: driver text, so plain and cut to the room left.
                Text {
                    objectName: "fanName"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: modelData.name
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: DesignStyle.tertiary
                }
                Text {
                    Layout.minimumWidth: 70
                    horizontalAlignment: Text.AlignRight
                    text: modelData.speed
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: DesignStyle.primary
                }
                Text {
                    visible: modelData.maximum.length > 0
                    Layout.minimumWidth: 45
                    text: modelData.maximum
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: DesignStyle.secondary
                }
            }
        }

        // Temperatures: one row per group, then every sensor behind a disclosure.
        Repeater {
            model: card.kind === "temperatures" ? (card.fields.groups || []).length : 0
            RowLayout {
                required property int index
                readonly property var modelData: card.fields.groups[index] || ({})
                Layout.fillWidth: true
                spacing: 6
                Text {
                    text: modelData.name
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: DesignStyle.secondary
                }
                Text {
                    text: modelData.count
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: DesignStyle.tertiary
                }
                Item { Layout.fillWidth: true }
                Text {
                    Layout.minimumWidth: 65
                    horizontalAlignment: Text.AlignRight
                    text: modelData.mean
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: DesignStyle.secondary
                }
                Text {
                    Layout.minimumWidth: 62
                    horizontalAlignment: Text.AlignRight
                    text: modelData.maximum
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: DesignStyle.readableOnWindow(card.tint(modelData.color))
                }
            }
        }
        AbstractButton {
            // Shown when Tab, not a click, brings the focus here.
            FocusRing { }

            objectName: "allSensorsToggle"
            visible: card.kind === "temperatures"
            Layout.fillWidth: true
            implicitHeight: contentItem.implicitHeight
            text: card.fields.allLabel || ""
            onClicked: card.sensorsExpanded = !card.sensorsExpanded
            Accessible.role: Accessible.Button
            contentItem: RowLayout {
                spacing: 4
                SymbolIcon {
                    name: card.sensorsExpanded ? "chevron.down" : "chevron.right"
                    size: 14
                    color: DesignStyle.secondary
                }
                Text {
                    Layout.fillWidth: true
                    text: card.fields.allLabel || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: DesignStyle.primary
                }
            }
            background: Item {}
        }
        ColumnLayout {
            objectName: "allSensors"
            visible: card.kind === "temperatures" && card.sensorsExpanded
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 6
            Repeater {
                model: card.kind === "temperatures" && card.sensorsExpanded ? (card.fields.sensors || []).length : 0
                RowLayout {
                    required property int index
                    readonly property var modelData: card.fields.sensors[index] || ({})
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        text: modelData.key
                        textFormat: Text.PlainText
                        font.family: "monospace"
                        font.pixelSize: 11
                        color: DesignStyle.secondary
                    }
                    // The sensor's name from the hardware, beside its key: plain text on one line.
                    Text {
                        objectName: "sensorName"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: modelData.name
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        color: DesignStyle.primary
                    }
                    Text {
                        Layout.minimumWidth: 55
                        horizontalAlignment: Text.AlignRight
                        text: modelData.value
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: DesignStyle.readableOnWindow(card.tint(modelData.color))
                    }
                }
            }
        }

        // CPU cores: one section per cluster with a two-column grid of cores.
        Repeater {
            model: card.kind === "cores" ? (card.fields.clusters || []).length : 0
            ColumnLayout {
                id: cluster
                required property int index
                readonly property var modelData: card.fields.clusters[index] || ({})
                Layout.fillWidth: true
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        text: modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: DesignStyle.primary
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        text: modelData.peak
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: modelData.idle ? Font.Normal : Font.DemiBold
                        color: modelData.idle ? DesignStyle.secondary : DesignStyle.primary
                    }
                }
                GridLayout {
                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: 16
                    rowSpacing: 6
                    Repeater {
                        model: (cluster.modelData.cores || []).length
                        RowLayout {
                            required property int index
                            readonly property var modelData: cluster.modelData.cores[index] || ({})
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            Layout.minimumWidth: 10
                            spacing: 8
                            Text {
                                Layout.preferredWidth: 26
                                text: modelData.label
                                textFormat: Text.PlainText
                                font.family: "monospace"
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: DesignStyle.secondary
                            }
                            Meter {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 10
                                fraction: modelData.fraction
                                color: card.tint(modelData.color)
                            }
                            Text {
                                Layout.preferredWidth: 62
                                horizontalAlignment: Text.AlignRight
                                text: modelData.frequency
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: DesignStyle.secondary
                            }
                        }
                    }
                }
            }
        }

        // GPU and neural engine: utilisation row and bar.
        RowLayout {
            visible: card.kind === "gpu" || card.kind === "ane"
            Layout.fillWidth: true
            Text {
                text: qsTr("Utilization")
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: DesignStyle.secondary
            }
            Item { Layout.fillWidth: true }
            Text {
                text: card.fields.utilization || ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: DesignStyle.primary
            }
        }
        Meter {
            visible: card.kind === "gpu" || card.kind === "ane"
            Layout.fillWidth: true
            fraction: card.fields.fraction || 0
            color: card.kind === "ane" ? AppPalette.purple : card.tint(card.fields.color)
        }
        Repeater {
            model: card.details.length
            RowLayout {
                required property int index
                readonly property var modelData: card.details[index] || ({})
                Layout.fillWidth: true
                Text {
                    text: modelData.label
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: DesignStyle.secondary
                }
                Item { Layout.fillWidth: true }
                Text {
                    text: modelData.value
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: DesignStyle.primary
                }
            }
        }
        ColumnLayout {
            visible: card.kind === "ane" && card.fields.clients.length > 0
            Layout.fillWidth: true
            Layout.topMargin: 2
            spacing: 4
            Text {
                text: card.fields.clientsLabel || ""
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: DesignStyle.secondary
            }
            Repeater {
                model: card.kind === "ane" ? (card.fields.clients || []).length : 0
                RowLayout {
                    required property int index
                    readonly property string modelData: card.fields.clients[index] || ""
                    spacing: 6
                    Rectangle { width: 5; height: 5; radius: 2.5; color: AppPalette.purple }
                    Text {
                        Layout.fillWidth: true
                        text: modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: "monospace"
                        font.pixelSize: 11
                        color: DesignStyle.primary
                    }
                }
            }
        }

        // Power: one row per known figure, and the note when components are not exposed.
        Repeater {
            model: card.kind === "power" ? (card.fields.rows || []).length : 0
            RowLayout {
                required property int index
                readonly property var modelData: card.fields.rows[index] || ({})
                Layout.fillWidth: true
                Text {
                    text: modelData.name
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: DesignStyle.secondary
                }
                Item { Layout.fillWidth: true }
                Text {
                    text: modelData.value
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: DesignStyle.primary
                }
            }
        }
        Text {
            objectName: "powerNote"
            visible: card.kind === "power" && text.length > 0
            Layout.fillWidth: true
            text: card.kind === "power" ? card.fields.note : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: DesignStyle.secondary
        }
    }
}
