import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The sheet in which the user picks the server of the speed test: every catalogue server
// by region, each region ordered by measured latency, the current one marked. The rows,
// the latencies and the measuring flag belong to the speed-test screen's model, so a
// second opening shows the first one's results without measuring again.
Popup {
    id: sheet

    property SpeedtestViewModel model: null

    function toneColor(tone) {
        return tone === "green" ? AppPalette.green : tone === "orange" ? AppPalette.orange : AppPalette.red
    }

    anchors.centerIn: parent
    modal: true
    // A dialog holds the keyboard while open, so Escape reaches it.
    focus: true
    width: parent ? Math.max(Math.min(480, parent.width - 40), Math.min(420, parent.width)) : 480
    height: parent ? Math.max(Math.min(640, parent.height - 40), Math.min(480, parent.height)) : 640
    padding: 0
    onOpened: {
        DesignStyle.focusFirstWithin(contentItem)
        if (model) model.pickerOpened()
    }

    background: Rectangle {
        radius: 14
        color: AppPalette.dark ? "#2a2a2e" : "#f7f7f9"
        border.width: 1
        border.color: DesignStyle.withOpacity(DesignStyle.primary, 0.1)
    }

    contentItem: ColumnLayout {
        // Tab and Shift+Tab go round the dialog's own controls.
        Keys.onTabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(sheet.contentItem, true)
        Keys.onBacktabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(sheet.contentItem, false)
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    // Filling, so that the column takes the row's spare width and "Done"
                    // sits at the trailing edge.
                    Layout.fillWidth: true
                    text: qsTr("Select Server")
                    font.pixelSize: DesignStyle.headline
                    font.weight: Font.Bold
                    color: DesignStyle.primary
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: qsTr("Choose a speedtest endpoint")
                    font.pixelSize: DesignStyle.caption
                    color: DesignStyle.secondary
                }
            }
            ZelkorButton {
                objectName: "pickerDone"
                text: qsTr("Done")
                highlighted: true
                onClicked: sheet.close()
            }
        }

        ListView {
            id: list
            readonly property KeyboardReveal keyboardReveal: KeyboardReveal { flickable: list }
            // Its rows' own controls hold the keyboard: an arrow they leave unused moves no
            // current row and scrolls nothing.
            keyNavigationEnabled: false

            objectName: "serverList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sheet.model ? sheet.model.pickerRows : null
            ScrollBar.vertical: ZelkorScrollBar {}

            header: ZelkorListRow {
                objectName: "refreshPings"
                width: list.width
                enabled: !(sheet.model && sheet.model.isPinging)
                onClicked: sheet.model.refreshPings()
                contentItem: RowLayout {
                    spacing: 8
                    ZelkorBusyIndicator {
                        visible: sheet.model !== null && sheet.model.isPinging
                        running: visible
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                    }
                    SymbolIcon {
                        visible: !(sheet.model && sheet.model.isPinging)
                        name: "arrow.clockwise"
                        size: 15
                        color: DesignStyle.symbolOnWindow(AppPalette.accent)
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "refreshText"
                        text: sheet.model && sheet.model.isPinging ? qsTr("Pinging…") : qsTr("Refresh Pings")
                        font.pixelSize: DesignStyle.body
                        color: sheet.model && sheet.model.isPinging ? DesignStyle.dimmed : DesignStyle.readableOnWindow(AppPalette.accent)
                    }
                    Item { Layout.fillWidth: true }
                }
            }

            section.property: "region"
            section.delegate: Text {
                required property string section
                width: list.width
                leftPadding: 16
                topPadding: 12
                bottomPadding: 4
                text: section
                textFormat: Text.PlainText
                font.pixelSize: DesignStyle.caption
                font.weight: Font.DemiBold
                color: DesignStyle.secondary
            }

            delegate: ZelkorListRow {
                id: row

                required property int index
                required property string name
                required property string location
                required property bool hasUpload
                required property bool isCurrent
                required property int pingState
                required property string latencyText
                required property string latencyTone
                required property string quality

                width: list.width
                onClicked: {
                    sheet.model.selectServer(row.index)
                    sheet.close()
                }
                selected: row.isCurrent
                contentItem: RowLayout {
                    spacing: 12

                    // Fixed sizes and a text column that fills: every row's text starts at
                    // the same x whatever its mark, badge or latency.
                    SymbolIcon {
                        Layout.preferredWidth: 18
                        name: row.isCurrent ? "checkmark.circle.fill" : "circle"
                        size: 16
                        color: row.isCurrent ? DesignStyle.symbolOnWindow(AppPalette.accent) : DesignStyle.secondary
                    }
                    ColumnLayout {
                        objectName: "serverText"
                        Layout.fillWidth: true
                        spacing: 3
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Text {
                                text: row.name
                                textFormat: Text.PlainText
                                font.pixelSize: DesignStyle.subheadline
                                font.weight: Font.DemiBold
                                color: DesignStyle.primary
                            }
                            Rectangle {
                                visible: !row.hasUpload
                                implicitWidth: dl.implicitWidth + 10
                                implicitHeight: dl.implicitHeight + 2
                                radius: height / 2
                                color: DesignStyle.withOpacity(AppPalette.orange, 0.12)
                                Text {
                                    textFormat: Text.PlainText
                                    id: dl
                                    anchors.centerIn: parent
                                    text: qsTr("DL only")
                                    font.pixelSize: 9
                                    font.weight: Font.Medium
                                    color: DesignStyle.readableOnWindow(AppPalette.orange)
                                }
                            }
                            Item { Layout.fillWidth: true }
                        }
                        Text {
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            text: row.location
                            textFormat: Text.PlainText
                            font.pixelSize: DesignStyle.caption
                            color: DesignStyle.secondary
                        }
                    }
                    ZelkorBusyIndicator {
                        visible: row.pingState === 0 && sheet.model !== null && sheet.model.isPinging
                        running: visible
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                    }
                    ColumnLayout {
                        visible: row.pingState === 1
                        spacing: 1
                        Text {
                            textFormat: Text.PlainText
                            Layout.alignment: Qt.AlignRight
                            text: row.latencyText
                            font.pixelSize: DesignStyle.caption
                            font.weight: Font.Bold
                            color: DesignStyle.readableOnWindow(sheet.toneColor(row.latencyTone))
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.alignment: Qt.AlignRight
                            text: row.quality
                            font.pixelSize: 9
                            color: DesignStyle.tertiary
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: row.pingState === 2
                        text: qsTr("Offline")
                        font.pixelSize: DesignStyle.caption
                        color: DesignStyle.readableOnWindow(AppPalette.red)
                    }
                }
            }
        }
    }
}
