import QtQuick
import QtQuick.Layouts
import ZelkorPro

// One overview card drawn from its content map: the power headline ("total", "series"),
// a row of stat cells ("items"), labelled bars ("rows"), core clusters ("clusters"), the
// fact rows (usage, temperature, swap, connection, active clients) and, for what is
// missing, the model's reasons ("reason", "clustersReason", "temperatureReason"). Whatever
// the map lacks is not drawn.
SectionCard {
    id: card

    property var details: ({})
    // What the card draws: `details` as it was when its content last changed. Every
    // sample hands each card a new map, most often with the same content (the system and
    // sensor samples each change only some cards); passing on only a real change spares
    // the card's rows and bars from being bound anew every second.
    property var fields: ({})
    property string shownDetails: ""
    function takeDetails() {
        const text = JSON.stringify(details || {})
        if (text === shownDetails) return
        shownDetails = text
        fields = details || ({})
    }
    onDetailsChanged: takeDetails()
    Component.onCompleted: takeDetails()

    // The widest value of the card's rows, so that their bars end at one line.
    FontMetrics { id: valueMetrics; font.pixelSize: 13; font.weight: Font.Bold }
    function widestValue(rows) {
        let widest = 64
        for (const r of rows || []) widest = Math.max(widest, Math.ceil(valueMetrics.advanceWidth(r.value || "")))
        return widest
    }
    readonly property real rowValueWidth: widestValue(fields.rows)

    function tint(name) {
        if (!name || name === "secondary") return DesignStyle.secondary
        return AppPalette[name] !== undefined ? AppPalette[name] : AppPalette.accent
    }

    // Power: the total wattage with its sparkline on the right.
    RowLayout {
        Layout.fillWidth: true
        visible: card.fields.total !== undefined
        spacing: 4
        Text {
            Layout.alignment: Qt.AlignBaseline
            text: card.fields.total || ""
            textFormat: Text.PlainText
            font.pixelSize: 30
            font.weight: Font.Black
            color: DesignStyle.readableOnWindow(AppPalette.orange)
        }
        Text {
            Layout.alignment: Qt.AlignBaseline
            text: qsTr("W 总计")
            textFormat: Text.PlainText
            font.pixelSize: DesignStyle.subheadline
            font.weight: Font.DemiBold
            color: DesignStyle.secondary
        }
        Item { Layout.fillWidth: true }
        Sparkline {
            visible: card.fields.series !== undefined
            Layout.preferredWidth: 96
            Layout.preferredHeight: 26
            values: card.fields.series || []
            color: AppPalette.orange
        }
    }

    RowLayout {
        Layout.fillWidth: true
        visible: cells.count > 0
        spacing: 9
        Repeater {
            id: cells
            model: (card.fields.items || []).length
            ColumnLayout {
                required property int index
                readonly property var modelData: card.fields.items[index] || ({})
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 3
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: modelData.icon
                    size: 16
                    color: DesignStyle.symbolOnWindow(card.tint(modelData.color))
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData.value
                    textFormat: Text.PlainText
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    color: DesignStyle.primary
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: DesignStyle.secondary
                }
            }
        }
    }

    Repeater {
        model: (card.fields.rows || []).length
        BarRow {
            required property int index
            readonly property var modelData: card.fields.rows[index] || ({})
            Layout.fillWidth: true
            label: modelData.label
            value: modelData.value
            valueWidth: card.rowValueWidth
            fraction: modelData.fraction
            color: card.tint(modelData.color)
            highlighted: modelData.highlighted
        }
    }

    Repeater {
        model: (card.fields.clusters || []).length
        ColumnLayout {
            id: cluster
            required property int index
            readonly property var modelData: card.fields.clusters[index] || ({})
            Layout.fillWidth: true
            spacing: 7
            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: DesignStyle.secondary
                }
                Text {
                    text: modelData.peak
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.bold: true
                    color: DesignStyle.readableOnWindow(AppPalette.blue)
                }
            }
            Repeater {
                model: (cluster.modelData.cores || []).length
                BarRow {
                    required property int index
                    readonly property var modelData: cluster.modelData.cores[index] || ({})
                    Layout.fillWidth: true
                    label: modelData.label
                    value: modelData.value
                    fraction: modelData.fraction
                    color: card.tint(modelData.color)
                }
            }
        }
    }

    // The fact rows that the map has, in a fixed order.
    readonly property var facts: [fields.usage !== undefined ? [qsTr("占用"), fields.usage] : null,
                                  fields.temperature !== undefined ? [qsTr("温度"), fields.temperature] : null,
                                  fields.swap !== undefined ? [qsTr("交换区"), fields.swap] : null,
                                  fields.connection !== undefined ? [qsTr("连接"), fields.connection] : null,
                                  fields.clients !== undefined ? [qsTr("活跃客户端"), fields.clients] : null]
                                 .filter(fact => fact !== null)
    Repeater {
        model: card.facts.length
        InfoRow {
            required property int index
            readonly property var modelData: card.facts[index] || ["", ""]
            Layout.fillWidth: true
            label: modelData[0]
            value: modelData[1]
        }
    }

    // Why a reading is missing, as the model words it.
    readonly property var reasons: [fields.reason, fields.clustersReason, fields.temperatureReason]
                                   .filter(reason => reason !== undefined && reason !== "")
    Repeater {
        model: card.reasons.length
        Text {
            required property int index
            objectName: "cardReason"
            Layout.fillWidth: true
            text: card.reasons[index] || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: DesignStyle.secondary
        }
    }
}
