import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The network speed test: phase markers, the speedometer with its read-out and badge, the
// figures of a finished run, the GO button, the card of the chosen server (which opens
// the server picker) and the history of finished runs. The model owns the runner; leaving
// the screen destroys it, which cancels a run under way.
Item {
    id: screen

    // Tests and screenshots hand in their own model; otherwise the screen makes one.
    property SpeedtestViewModel model: null
    // The compact size class pads 16 on every edge.
    property bool compact: width < 560

    Component {
        id: defaultModel
        SpeedtestViewModel {}
    }
    Component.onCompleted: if (!model) model = defaultModel.createObject(screen)

    readonly property int phase: model ? model.phase : 0
    readonly property var phaseColors: [AppPalette.pink, AppPalette.orange, AppPalette.cyan,
                                        AppPalette.green, AppPalette.pink, AppPalette.red]
    readonly property color phaseColor: phaseColors[phase]
    readonly property color markerColor: {
        const p = model ? model.pipPhase : 0
        return p === 3 ? AppPalette.green : p === 2 ? AppPalette.cyan : p === 1 ? AppPalette.orange
                                                                              : AppPalette.pink
    }

    function toneColor(tone) {
        return tone === "green" ? AppPalette.green : tone === "orange" ? AppPalette.orange : AppPalette.red
    }

    ZelkorScrollView {
        id: scroller

        anchors.fill: parent
        contentWidth: availableWidth
        clip: true
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            id: stack

            x: screen.compact ? 16 : 24
            width: scroller.availableWidth - 2 * x
            spacing: 16

            Item {
                Layout.preferredHeight: screen.compact ? 16 - stack.spacing : 20 - stack.spacing
            }

            ColumnLayout {
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Speedtest")
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: DesignStyle.primary
                }
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Network Performance")
                    font.pixelSize: DesignStyle.subheadline
                    color: DesignStyle.secondary
                }
            }

            // The test block.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: stack.width
                Layout.topMargin: 8
                spacing: 14

                PhasePips {
                    objectName: "phasePips"
                    Layout.alignment: Qt.AlignHCenter
                    labels: [qsTr("Ping"), qsTr("Download"), qsTr("Upload")]
                    doneCount: screen.model ? screen.model.doneCount : 0
                    activeIndex: screen.model ? screen.model.activeIndex : -1
                    activeColor: screen.markerColor
                }

                Item {
                    id: gaugeBox

                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: Math.min(320, stack.width)
                    Layout.preferredHeight: 352

                    SoftCircle {
                        x: gaugeBox.width / 2 - width / 2
                        y: gauge.y + gauge.height / 2 - height / 2
                        diameter: 200
                        blur: 60
                        color: DesignStyle.withOpacity(screen.phaseColor, 0.3 * 0.6)
                    }

                    ArcGauge {
                        id: gauge

                        objectName: "gauge"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.top: parent.top
                        value: screen.model ? screen.model.liveMbps : 0
                        ladder: [0, 1, 5, 10, 20, 30, 50, 75, 100, 250, 500, 750, 1000]
                        activeColor: screen.phase === 3 ? AppPalette.green
                                                        : screen.phase === 2 ? AppPalette.cyan : AppPalette.pink
                        gradientEndColor: screen.phase === 3 ? AppPalette.teal
                                                             : screen.phase === 2 ? AppPalette.blue
                                                                                  : DesignStyle.withOpacity(AppPalette.pink, 0.8)
                        isIdle: screen.model ? screen.model.gaugeIdle : true
                        trackRadius: 112
                        needleLength: 78
                        startAngle: 150
                        totalSweep: 240
                        minorPerSegment: 4
                    }

                    ColumnLayout {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: gauge.y + gauge.height / 2 + 95 - height / 2
                        spacing: 6

                        HeroScore {
                            objectName: "readout"
                            Layout.alignment: Qt.AlignHCenter
                            value: screen.model ? screen.model.readout : "0.00"
                            unit: "Mbps"
                            color: DesignStyle.primary
                        }

                        Rectangle {
                            Layout.alignment: Qt.AlignHCenter
                            implicitWidth: badge.implicitWidth + 24
                            implicitHeight: badge.implicitHeight + 8
                            radius: height / 2
                            color: DesignStyle.withOpacity(screen.phaseColor, 0.12)

                            Text {
                                textFormat: Text.PlainText
                                id: badge
                                objectName: "phaseBadge"
                                anchors.centerIn: parent
                                text: screen.model ? screen.model.phaseLabel : ""
                                font.pixelSize: DesignStyle.caption
                                font.weight: Font.DemiBold
                                color: DesignStyle.readableOnWindow(screen.phaseColor)
                            }
                        }
                    }
                }

                StatStrip {
                    objectName: "resultStrip"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 480
                    Layout.alignment: Qt.AlignHCenter
                    visible: screen.model !== null && screen.model.hasResult
                    items: screen.model && screen.model.serverHasUpload ? [pingItem, downloadItem, uploadItem]
                                                                        : [pingItem, downloadItem]

                    StatItem {
                        id: pingItem
                        icon: "stopwatch"
                        color: AppPalette.orange
                        value: screen.model ? screen.model.resultLatency : ""
                        label: qsTr("Ping")
                    }
                    StatItem {
                        id: downloadItem
                        icon: "arrow.down"
                        color: AppPalette.cyan
                        value: screen.model ? screen.model.resultDownload : ""
                        label: qsTr("Download")
                    }
                    StatItem {
                        id: uploadItem
                        icon: "arrow.up"
                        color: AppPalette.green
                        value: screen.model ? screen.model.resultUpload : ""
                        label: qsTr("Upload")
                    }
                }

                GoButton {
                    objectName: "goButton"
                    Layout.alignment: Qt.AlignHCenter
                    state: screen.model ? screen.model.goState : GoButtonState.Idle
                    onClicked: screen.model.go()
                }

                Text {
                    textFormat: Text.PlainText
                    objectName: "description"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredHeight: implicitHeight
                    text: screen.model ? screen.model.description : ""
                    opacity: text.length > 0 ? 1 : 0
                    font.pixelSize: DesignStyle.subheadline
                    color: DesignStyle.secondary
                }

                // The test goes on when the system refuses to stay awake; it only says so.
                Text {
                    objectName: "keepAwakeFailure"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 420
                    visible: text.length > 0
                    text: screen.model && screen.model.running && KeepAwakeManager.failure.length > 0
                          ? qsTr("本次测试期间系统可能会休眠：%1").arg(KeepAwakeManager.failure) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: DesignStyle.caption
                    color: DesignStyle.readableOnWindow(AppPalette.yellow)
                }
            }

            // The server card.
            ZelkorCard {
                id: serverCard

                objectName: "serverCard"
                Layout.fillWidth: true
                enabled: !(screen.model && screen.model.running)
                opacity: enabled ? 1 : 0.6

                // A button to the server picker: clicked, or Space or Enter once Tab reaches it.
                activeFocusOnTab: enabled
                Accessible.role: Accessible.Button
                Accessible.name: screen.model ? screen.model.serverName : ""
                Keys.onSpacePressed: picker.open()
                Keys.onReturnPressed: picker.open()
                Keys.onEnterPressed: picker.open()
                TapHandler {
                    onTapped: picker.open()
                }
                FocusRing {
                    // Around the whole card, not its padded content.
                    parent: serverCard
                    control: serverCard
                    radiusOfControl: 20
                }

                RowLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 14

                    Rectangle {
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 40
                        radius: 20
                        color: DesignStyle.withOpacity(AppPalette.pink, 0.12)
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "server.rack"
                            size: DesignStyle.body * DesignStyle.symbolScale
                            color: DesignStyle.symbolOnWindow(AppPalette.pink)
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        Text {
                            objectName: "serverName"
                            Layout.fillWidth: true
                            text: screen.model ? screen.model.serverName : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: DesignStyle.subheadline
                            font.weight: Font.DemiBold
                            color: DesignStyle.primary
                        }
                        RowLayout {
                            spacing: 6
                            Text {
                                objectName: "serverLocation"
                                text: screen.model ? screen.model.serverLocation : ""
                                textFormat: Text.PlainText
                                font.pixelSize: DesignStyle.caption
                                color: DesignStyle.secondary
                            }
                            Text {
                                textFormat: Text.PlainText
                                visible: latencyText.visible
                                text: qsTr("·")
                                font.pixelSize: DesignStyle.caption
                                color: DesignStyle.tertiary
                            }
                            Text {
                                textFormat: Text.PlainText
                                id: latencyText
                                objectName: "serverLatency"
                                visible: text.length > 0
                                text: screen.model ? screen.model.serverLatency : ""
                                font.pixelSize: DesignStyle.caption
                                color: DesignStyle.readableOnWindow(screen.toneColor(screen.model ? screen.model.serverLatencyTone : ""))
                            }
                            Text {
                                textFormat: Text.PlainText
                                visible: dlOnly.visible
                                text: qsTr("·")
                                font.pixelSize: DesignStyle.caption
                                color: DesignStyle.tertiary
                            }
                            Text {
                                textFormat: Text.PlainText
                                id: dlOnly
                                objectName: "serverDlOnly"
                                visible: screen.model !== null && !screen.model.serverHasUpload
                                text: qsTr("DL only")
                                font.pixelSize: DesignStyle.caption2
                                color: DesignStyle.readableOnWindow(AppPalette.orange)
                            }
                        }
                    }

                    RowLayout {
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            text: qsTr("Change")
                            font.pixelSize: DesignStyle.caption
                            font.weight: Font.Bold
                            color: DesignStyle.readableOnWindow(AppPalette.pink)
                        }
                        SymbolIcon {
                            name: "chevron.right"
                            size: 10
                            font.weight: Font.Bold
                            color: DesignStyle.symbolOnWindow(AppPalette.pink)
                        }
                    }
                }
            }

            // The history.
            SectionCard {
                objectName: "historyCard"
                Layout.fillWidth: true
                visible: historyList.count > 0
                title: qsTr("History")
                icon: "clock.arrow.circlepath"
                iconColor: AppPalette.indigo

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0

                    Repeater {
                        id: historyList

                        model: screen.model ? screen.model.history : null

                        delegate: ColumnLayout {
                            id: line

                            required property int index
                            required property var timestamp
                            required property double latencyMs
                            required property double downloadBps
                            required property double uploadBps

                            Layout.fillWidth: true
                            spacing: 0

                            Rectangle {
                                visible: line.index > 0
                                Layout.fillWidth: true
                                Layout.preferredHeight: 1
                                color: DesignStyle.withOpacity(DesignStyle.primary, 0.08)
                            }
                            HistoryRow {
                                id: lineRow
                                Layout.fillWidth: true
                                icon: "arrow.down"
                                color: AppPalette.cyan
                                title: screen.model.historyTitle(line.timestamp)
                                subtitle: screen.model.historySubtitle(line.latencyMs)
                                trailing: screen.model.historyTrailing(line.downloadBps, line.uploadBps)
                                trailingColor: DesignStyle.primary
                                // Its menu by right-click, or at the row by the Menu key, Space or Enter.
                                hasMenu: true
                                onMenuRequested: (at) => {
                                    const menu = lineMenu.createObject(screen, { row: line.index })
                                    if (at) menu.popup()
                                    else menu.popupAt(lineRow)
                                }
                            }
                        }
                    }
                }
            }

            ZelkorCard {
                objectName: "emptyHistory"
                Layout.fillWidth: true
                visible: historyList.count === 0

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 8

                    Item { Layout.preferredHeight: 20 - 8 }
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 44
                        Layout.preferredHeight: 44
                        radius: 22
                        color: DesignStyle.withOpacity(DesignStyle.primary, 0.045)
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "speedometer"
                            size: 22
                            color: DesignStyle.tertiary
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignHCenter
                        text: qsTr("No tests yet")
                        font.pixelSize: DesignStyle.subheadline
                        font.weight: Font.DemiBold
                        color: DesignStyle.secondary
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignHCenter
                        text: qsTr("Tap GO to measure your network.")
                        font.pixelSize: DesignStyle.caption
                        color: DesignStyle.tertiary
                    }
                    Item { Layout.preferredHeight: 20 - 8 }
                }
            }

            Item {
                Layout.preferredHeight: (screen.compact ? 16 : 24) - stack.spacing
            }
        }
    }

    // The context menu of a history line, made when asked for.
    Component {
        id: lineMenu
        ZelkorMenu {
            id: menu
            property int row: -1
            onClosed: menu.destroy()
            ZelkorMenuItem {
                text: qsTr("Delete")
                onTriggered: screen.model.deleteRecord(menu.row)
            }
        }
    }

    ServerPickerView {
        id: picker
        objectName: "serverPicker"
        model: screen.model
    }
}
