import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The health screen: the check-up summary and one card per category of findings, the alert
// switches and thresholds with the recent alerts, the sampling choices and the history export.
// It samples nothing itself; it reads and drives the shared monitoring center and settings.
ZelkorScrollView {
    id: screen
    objectName: "healthScreen"

    // A model handed in (tests); without one the screen makes its own over the shared center.
    property HealthViewModel model: null
    readonly property HealthViewModel health: model ? model : ownModel
    property var appModel: ProAppModel

    HealthViewModel { id: ownModel }

    // A finding's action: shows the screen that deals with it.
    signal openRequested(string tab)
    onOpenRequested: tab => {
        const places = {
            proCleaner: [ProDomain.Storage, 0], dashboard: [ProDomain.Storage, 3],
            optimize: [ProDomain.Tuning, 2], fanBattery: [ProDomain.Tuning, 0], sensors: [ProDomain.Monitor, 2]
        }
        const place = places[tab]
        if (!place || !appModel) return
        appModel.setSubTab(place[0], place[1])
        appModel.selectedDomain = place[0]
    }

    function tint(name) { return AppPalette[name] !== undefined ? AppPalette[name] : DesignStyle.secondary }

    onVisibleChanged: if (visible) health.appeared()
    Component.onCompleted: if (visible) health.appeared()

    contentWidth: availableWidth
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn

    component CardTitle: Text {
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: DesignStyle.primary
    }
    component Note: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: DesignStyle.secondary
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: DesignStyle.withOpacity(DesignStyle.primary, 0.1)
    }

    ColumnLayout {
        width: screen.availableWidth - 48
        x: 24
        y: 16
        spacing: 16

        // Summary.
        ZelkorCard {
            objectName: "summaryCard"
            Layout.fillWidth: true
            padding: 16
            RowLayout {
                anchors.fill: parent
                spacing: 12
                Rectangle {
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    radius: 10
                    color: DesignStyle.withOpacity(screen.tint(screen.health.summary.color), 0.12)
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: screen.health.summary.symbol || ""
                        size: 22
                        color: DesignStyle.symbolOnWindow(screen.tint(screen.health.summary.color))
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "summaryTitle"
                        Layout.fillWidth: true
                        text: screen.health.summary.title || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: DesignStyle.primary
                    }
                    Text {
                        objectName: "summarySubtitle"
                        text: screen.health.summary.subtitle || ""
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: DesignStyle.secondary
                    }
                }
                ZelkorBusyIndicator {
                    objectName: "checkupSpinner"
                    visible: screen.health.refreshing
                    running: visible
                    implicitWidth: 18
                    implicitHeight: 18
                }
                ZelkorButton {
                    objectName: "checkAgain"
                    text: qsTr("Check again")
                    enabled: !screen.health.refreshing
                    onClicked: screen.health.checkAgain()
                }
            }
        }

        // One card per category of findings, worst first.
        Repeater {
            model: screen.health.categories
            ZelkorCard {
                required property var modelData
                objectName: "categoryCard"
                Layout.fillWidth: true
                padding: 16
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 10
                    CardTitle { text: modelData.title }
                    Repeater {
                        model: modelData.rows
                        RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 10
                            SymbolIcon {
                                Layout.alignment: Qt.AlignTop
                                Layout.preferredWidth: 18
                                name: modelData.symbol
                                size: 14
                                color: DesignStyle.symbolOnWindow(screen.tint(modelData.color))
                                Accessible.ignored: false
                                Accessible.name: modelData.spoken
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                spacing: 2
                                Text {
                                    Layout.fillWidth: true
                                    text: modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideMiddle
                                    font.pixelSize: 12
                                    font.weight: Font.Medium
                                    color: DesignStyle.primary
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: modelData.detail
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 11
                                    color: DesignStyle.secondary
                                }
                                // Why an undetermined flag could not be read.
                                Text {
                                    objectName: "findingReason"
                                    visible: text.length > 0
                                    Layout.fillWidth: true
                                    text: modelData.reason || ""
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 11
                                    color: DesignStyle.tertiary
                                }
                            }
                            PlainButton {
                                objectName: "findingAction"
                                visible: modelData.action.length > 0
                                Layout.alignment: Qt.AlignTop
                                text: modelData.action
                                font.pixelSize: 11
                                onClicked: screen.openRequested(modelData.tab)
                            }
                        }
                    }
                }
            }
        }

        // Alerts: notification switches, one threshold row per kind, recent alerts.
        ZelkorCard {
            objectName: "alertsCard"
            Layout.fillWidth: true
            padding: 16
            ColumnLayout {
                anchors.fill: parent
                spacing: 10
                CardTitle { text: qsTr("Alerts") }
                ZelkorSwitch {
                    objectName: "notificationsSwitch"
                    text: qsTr("Show notifications")
                    font.pixelSize: 12
                    checked: screen.health.notificationsEnabled
                    onToggled: screen.health.notificationsEnabled = checked
                }
                ZelkorSwitch {
                    objectName: "soundSwitch"
                    text: qsTr("Play a sound")
                    font.pixelSize: 12
                    enabled: screen.health.notificationsEnabled
                    checked: screen.health.soundEnabled
                    onToggled: screen.health.soundEnabled = checked
                }
                Divider {}
                // Rows by position, not by value: a switch pressed or a threshold committed
                // changes the list, and rows made anew would drop the keyboard from the
                // switch or field that holds it.
                Repeater {
                    model: screen.health.thresholds.length
                    RowLayout {
                        required property int index
                        readonly property var threshold: screen.health.thresholds[index]
                        objectName: "threshold-" + threshold.kind
                        Layout.fillWidth: true
                        ZelkorSwitch {
                            id: alertSwitch
                            objectName: "alertSwitch"
                            Layout.fillWidth: true
                            text: threshold.title
                            font.pixelSize: 12
                            checked: threshold.enabled
                            onToggled: screen.health.setAlertEnabled(threshold.kind, checked)
                        }
                        ZelkorTextField {
                            objectName: "thresholdField"
                            visible: threshold.hasField
                            enabled: threshold.enabled
                            // Not every style greys a disabled field out by itself.
                            opacity: enabled ? 1 : 0.5
                            Layout.preferredWidth: 52
                            horizontalAlignment: TextInput.AlignRight
                            font.pixelSize: 12
                            text: threshold.value
                            Accessible.name: threshold.title
                            onEditingFinished: screen.health.commitThreshold(threshold.kind, text)
                        }
                        Text {
                            visible: threshold.hasField
                            Layout.preferredWidth: 52
                            text: threshold.unit
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: DesignStyle.secondary
                        }
                    }
                }

                Divider { visible: screen.health.alerts.length > 0 }
                RowLayout {
                    objectName: "recentAlerts"
                    visible: screen.health.alerts.length > 0
                    Layout.fillWidth: true
                    Text {
                        Layout.fillWidth: true
                        text: qsTr("Recent alerts")
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: DesignStyle.primary
                    }
                    ZelkorButton {
                        objectName: "clearAlerts"
                        text: qsTr("Clear")
                        font.pixelSize: 11
                        onClicked: screen.health.clearAlerts()
                    }
                }
                Repeater {
                    model: screen.health.alerts
                    RowLayout {
                        required property var modelData
                        objectName: "alertRow"
                        Layout.fillWidth: true
                        spacing: 8
                        SymbolIcon {
                            Layout.alignment: Qt.AlignTop
                            name: modelData.symbol
                            size: 13
                            color: DesignStyle.symbolOnWindow(screen.tint(modelData.color))
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            spacing: 1
                            Text {
                                Layout.fillWidth: true
                                text: modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: DesignStyle.primary
                            }
                            Text {
                                visible: modelData.message.length > 0
                                Layout.fillWidth: true
                                text: modelData.message
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 10
                                color: DesignStyle.secondary
                            }
                        }
                        Text {
                            Layout.alignment: Qt.AlignTop
                            text: modelData.time
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            color: DesignStyle.tertiary
                        }
                    }
                }
            }
        }

        // Sampling.
        ZelkorCard {
            objectName: "samplingCard"
            Layout.fillWidth: true
            padding: 16
            ColumnLayout {
                anchors.fill: parent
                spacing: 8
                CardTitle { text: qsTr("Sampling") }
                SegmentedPicker {
                    objectName: "profilePicker"
                    label: qsTr("Profile")
                    options: [qsTr("Power saver"), qsTr("Standard"), qsTr("Diagnostic")]
                    currentIndex: screen.health.profileIndex
                    onActivated: index => screen.health.profileIndex = index
                }
                Note { objectName: "samplingText"; text: screen.health.samplingText }
                Divider { Layout.topMargin: 2; Layout.bottomMargin: 2 }
                RowLayout {
                    spacing: 10
                    Text {
                        text: qsTr("Menu bar shows")
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: DesignStyle.primary
                    }
                    ZelkorMenuButton {
                        objectName: "readoutPicker"
                        font.pixelSize: 12
                        model: [qsTr("CPU"), qsTr("Memory"), qsTr("GPU"), qsTr("ANE"), qsTr("Download"), qsTr("Upload"),
                                qsTr("Power draw")]
                        currentIndex: screen.health.readoutIndex
                        onActivated: index => screen.health.readoutIndex = index
                    }
                }
                Note { text: qsTr("One reading next to the icon. It shows -- when the value can't be read.") }
            }
        }

        // History and its export.
        ZelkorCard {
            objectName: "historyCard"
            Layout.fillWidth: true
            padding: 16
            ColumnLayout {
                anchors.fill: parent
                spacing: 8
                CardTitle { text: qsTr("History") }
                Note {
                    text: qsTr("The last 10 minutes are kept in memory (%n samples).", "", screen.health.historyCount)
                }
                RowLayout {
                    spacing: 10
                    ZelkorButton {
                        objectName: "exportButton"
                        text: qsTr("Export as CSV…")
                        enabled: screen.health.historyCount > 0
                        onClicked: exportChooser.choose()
                    }
                    Text {
                        objectName: "exportMessage"
                        visible: text.length > 0
                        Layout.fillWidth: true
                        text: screen.health.exportMessage
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: DesignStyle.secondary
                    }
                }
            }
        }

        Item { Layout.preferredHeight: 4 }
    }

    SaveChooser {
        id: exportChooser
        objectName: "exportChooser"
        title: qsTr("Export as CSV…")
        proposedName: "Zelkor-history.csv"
        filterName: qsTr("Comma-separated values (*.csv)")
        suffix: "csv"
        mimeType: "text/csv"
        onAccepted: file => screen.health.exportTo(file)
    }
}
