import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The benchmark screen: the main list (device header, module cards, volume picker, Run
// All, keep-awake switch, history), the running view, a history detail or a result view,
// as the model decides. The model owns the runners; leaving the screen destroys it, which
// cancels a run under way.
Item {
    id: screen

    // Tests and screenshots hand in their own model; otherwise the screen makes one.
    property BenchmarkViewModel model: null

    Component {
        id: defaultModel
        BenchmarkViewModel {}
    }
    Component.onCompleted: if (!model) model = defaultModel.createObject(screen)
    // The run's clock ticks only while this screen is seen: a closed or minimised window
    // hides it, and the run goes on without it.
    Binding {
        target: screen.model
        property: "onScreen"
        value: screen.visible
        when: screen.model !== null
    }

    readonly property int shown: model ? model.screen : 0
    readonly property var kindColors: ({ cpu: AppPalette.blue, gpu: AppPalette.orange, disk: AppPalette.teal,
                                         ai: AppPalette.purple })
    readonly property var kindIcons: ({ cpu: "cpu", gpu: "square.on.square", disk: "internaldrive", ai: "sparkles" })
    readonly property string runningKind: model ? model.runningKind : ""
    readonly property color runningColor: kindColors[runningKind] || AppPalette.blue

    // The wear dialog of the disk benchmark and of Run All.
    Popup {
        id: wearDialog
        objectName: "wearDialog"

        property bool runAll: false

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(380, screen.width - 48)
        modal: true
        // A dialog holds the keyboard while open, so Escape reaches it.
        focus: true
        // Its first button takes the keyboard when it opens.
        onOpened: DesignStyle.focusFirstWithin(contentItem)
        padding: 20
        closePolicy: Popup.CloseOnEscape
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.18) }
        background: Rectangle {
            radius: 12
            color: palette.window
            border.width: 1
            border.color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(0, 0, 0, 0.12)
        }
        contentItem: ColumnLayout {
            // Tab and Shift+Tab go round the dialog's own controls.
            Keys.onTabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(wearDialog.contentItem, true)
            Keys.onBacktabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(wearDialog.contentItem, false)
            spacing: 10
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: qsTr("NAND Wear Warning")
                font.pixelSize: 14
                font.weight: Font.Bold
                color: palette.windowText
            }
            Text {
                textFormat: Text.PlainText
                objectName: "wearMessage"
                Layout.fillWidth: true
                text: wearDialog.runAll
                      ? qsTr("The 'Run All' suite includes a disk benchmark that writes several gigabytes of data. Frequent benchmarking may reduce the lifespan of your SSD. Are you sure you want to proceed?")
                      : qsTr("The disk benchmark will write several gigabytes of data to your storage. Frequent benchmarking may reduce the lifespan of your SSD. Are you sure you want to proceed?")
                font.pixelSize: 13
                color: palette.windowText
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                ZelkorButton {
                    text: qsTr("Cancel")
                    onClicked: wearDialog.close()
                }
                ZelkorButton {
                    objectName: "runAnyway"
                    text: qsTr("Run Anyway")
                    destructive: true
                    onClicked: {
                        wearDialog.close()
                        if (wearDialog.runAll) screen.model.startAll(); else screen.model.startDisk()
                    }
                }
            }
        }
    }

    // Main list.
    ZelkorScrollView {
        id: scroller
        objectName: "mainList"
        anchors.fill: parent
        visible: screen.shown === 0
        contentWidth: availableWidth
        contentHeight: mainColumn.implicitHeight + 50
        clip: true

        ColumnLayout {
            id: mainColumn
            width: Math.min(scroller.availableWidth - 48, 720)
            x: (scroller.availableWidth - width) / 2
            y: 20
            spacing: 16

            // Device header. Fills are the text colour at a low opacity: white in the dark
            // appearance, and still visible in the light one.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: deviceRow.implicitHeight + 24
                radius: 16
                color: DesignStyle.withOpacity(DesignStyle.primary, 0.05)
                RowLayout {
                    id: deviceRow
                    anchors { fill: parent; margins: 12 }
                    spacing: 11
                    Rectangle {
                        implicitWidth: 30
                        implicitHeight: 30
                        radius: 9
                        color: DesignStyle.withOpacity(AppPalette.blue, 0.13)
                        SymbolIcon { anchors.centerIn: parent; name: "cpu"; size: 13; color: DesignStyle.symbolOnWindow(AppPalette.blue) }
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Text {
                            objectName: "deviceTitle"
                            text: screen.model ? screen.model.deviceTitle : ""
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: DesignStyle.primary
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Text {
                            text: screen.model ? screen.model.deviceLine : ""
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: DesignStyle.secondary
                        }
                    }
                }
            }

            // Module cards, two rows of two.
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: screen.model ? screen.model.moduleCards : []
                    ModuleCard {
                        required property var modelData
                        objectName: "module-" + modelData.kind
                        icon: modelData.icon
                        color: AppPalette[modelData.color]
                        title: modelData.title
                        score: modelData.score
                        caption: modelData.caption
                        onClicked: {
                            if (modelData.kind === "disk") {
                                wearDialog.runAll = false
                                wearDialog.open()
                            } else if (modelData.kind === "cpu") {
                                screen.model.startCPU()
                            } else if (modelData.kind === "gpu") {
                                screen.model.startGPU()
                            } else {
                                screen.model.startAI()
                            }
                        }
                    }
                }
            }

            // Why the last run came back without its result (a folder that cannot be
            // written, too little space, no compute device).
            Rectangle {
                objectName: "failureBanner"
                visible: screen.model ? screen.model.failureText.length > 0 : false
                Layout.fillWidth: true
                implicitHeight: failureRow.implicitHeight + 24
                radius: 16
                color: DesignStyle.withOpacity(AppPalette.red, 0.10)
                RowLayout {
                    id: failureRow
                    anchors { fill: parent; margins: 12 }
                    spacing: 11
                    SymbolIcon { name: "exclamationmark.triangle.fill"; size: 14; color: DesignStyle.symbolOnWindow(AppPalette.red) }
                    Text {
                        objectName: "failureText"
                        text: screen.model ? screen.model.failureText : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: DesignStyle.primary
                        Layout.fillWidth: true
                    }
                    ZelkorButton {
                        objectName: "dismissFailure"
                        text: qsTr("Dismiss")
                        flat: true
                        onClicked: screen.model.dismissFailure()
                    }
                }
            }

            // A menu-style picker: as wide as its entries, centred.
            ZelkorMenuButton {
                objectName: "volumePicker"
                visible: screen.model ? screen.model.volumeLabels.length > 0 : false
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.max(implicitWidth, 200)
                model: screen.model ? screen.model.volumeLabels : []
                currentIndex: screen.model ? screen.model.selectedVolume : 0
                onActivated: index => screen.model.selectedVolume = index
                Accessible.name: qsTr("Volume")
            }

            GlassButton {
                objectName: "runAll"
                icon: "play.fill"
                title: qsTr("Run All")
                color: AppPalette.pink
                fullWidth: true
                filled: true
                onClicked: {
                    wearDialog.runAll = true
                    wearDialog.open()
                }
            }

            // Keep-awake switch.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: awakeRow.implicitHeight + 24
                radius: 16
                color: DesignStyle.withOpacity(DesignStyle.primary, 0.05)
                RowLayout {
                    id: awakeRow
                    anchors { fill: parent; margins: 12 }
                    spacing: 11
                    Rectangle {
                        implicitWidth: 30
                        implicitHeight: 30
                        radius: 9
                        color: DesignStyle.withOpacity(AppPalette.orange, 0.13)
                        SymbolIcon { anchors.centerIn: parent; name: "sun.max.fill"; size: 13; color: DesignStyle.symbolOnWindow(AppPalette.orange) }
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("Keep Screen Awake")
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: DesignStyle.primary
                        Layout.fillWidth: true
                    }
                    ZelkorSwitch {
                        objectName: "keepAwakeSwitch"
                        checked: KeepAwakeManager.isEnabled
                        onToggled: KeepAwakeManager.isEnabled = checked
                        Accessible.name: qsTr("Keep Screen Awake")
                    }
                }
            }

            BenchmarkHistorySection {
                objectName: "historySection"
                visible: screen.model ? screen.model.hasHistory : false
                history: screen.model ? screen.model.history : null
                onSelected: row => screen.model.openHistory(row)
                onDeleteRequested: row => screen.model.deleteHistory(row)
            }

            ZelkorCard {
                objectName: "emptyHistory"
                visible: screen.model ? !screen.model.hasHistory : true
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 8
                    Item { implicitHeight: 12 }
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 44
                        implicitHeight: 44
                        radius: 22
                        color: DesignStyle.withOpacity(DesignStyle.primary, 0.045)
                        SymbolIcon { anchors.centerIn: parent; name: "chart.bar.fill"; size: 20; color: DesignStyle.tertiary }
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignHCenter
                        text: qsTr("No benchmarks yet")
                        font.pixelSize: DesignStyle.subheadline
                        font.weight: Font.DemiBold
                        color: DesignStyle.secondary
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignHCenter
                        text: qsTr("Run a test to see results here.")
                        font.pixelSize: DesignStyle.caption
                        color: DesignStyle.tertiary
                        horizontalAlignment: Text.AlignHCenter
                    }
                    Item { implicitHeight: 12 }
                }
            }
        }
    }

    // Running view.
    ColumnLayout {
        objectName: "runningView"
        anchors.fill: parent
        visible: screen.shown === 1
        spacing: 24

        Item { Layout.fillHeight: true }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 96
            implicitHeight: 96
            radius: 20
            color: DesignStyle.withOpacity(screen.runningColor, 0.12)
            SymbolIcon {
                anchors.centerIn: parent
                name: screen.kindIcons[screen.runningKind] || "cpu"
                size: 34
                color: DesignStyle.symbolOnWindow(screen.runningColor)
            }
        }
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Running Benchmarks...")
            font.pixelSize: 22
            font.weight: Font.Medium
            color: DesignStyle.primary
        }
        ColumnLayout {
            objectName: "progressBlock"
            Layout.alignment: Qt.AlignHCenter
            // A nested layout fills by default: capped, so the bar is at most 480 wide.
            Layout.maximumWidth: Math.min(480, screen.width - 48)
            visible: screen.model ? screen.model.hasProgress : false
            spacing: 8
            Item {
                id: bar
                Layout.fillWidth: true
                implicitHeight: 6
                Rectangle { anchors.fill: parent; radius: 4; color: DesignStyle.withOpacity(DesignStyle.primary, 0.06) }
                Rectangle {
                    objectName: "progressFill"
                    height: parent.height
                    width: bar.width * Math.max(0, Math.min(1, screen.model ? screen.model.progress : 0))
                    radius: 4
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: screen.runningColor }
                        GradientStop { position: 1; color: DesignStyle.withOpacity(screen.runningColor, 0.6) }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "percentText"
                Layout.alignment: Qt.AlignHCenter
                text: screen.model ? screen.model.percentText : ""
                font.pixelSize: DesignStyle.caption
                color: DesignStyle.secondary
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "elapsedText"
            Layout.alignment: Qt.AlignHCenter
            text: screen.model ? screen.model.elapsedText : ""
            font.family: "monospace"
            font.pixelSize: 22
            font.weight: Font.Medium
            color: DesignStyle.secondary
        }
        Text {
            objectName: "progressText"
            Layout.alignment: Qt.AlignHCenter
            visible: text.length > 0
            text: screen.model ? screen.model.progressText : ""
            textFormat: Text.PlainText
            font.pixelSize: DesignStyle.subheadline
            color: DesignStyle.secondary
        }
        Text {
            objectName: "keepAwakeFailure"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 480
            visible: text.length > 0
            text: screen.model ? screen.model.keepAwakeLine : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: DesignStyle.caption
            color: DesignStyle.readableOnWindow(AppPalette.yellow)
        }
        ZelkorButton {
            objectName: "cancelRun"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Cancel")
            titleColor: screen.runningColor
            font.weight: Font.Medium
            onClicked: screen.model.cancel()
        }
        Item { Layout.fillHeight: true }
    }

    // Detail of a saved run or an older record; result view of the last run.
    Loader {
        objectName: "detailLoader"
        anchors.fill: parent
        active: screen.shown >= 2
        sourceComponent: screen.shown === 2 ? runDetail
                       : screen.shown === 3 ? legacyDetail
                       : screen.shown === 4 ? resultView : null
    }
    Component {
        id: runDetail
        BenchmarkHistoryDetailView {
            detail: screen.model.detailData
            onDismiss: screen.model.dismissDetail()
        }
    }
    Component {
        id: legacyDetail
        LegacyCPUHistoryDetailView {
            detail: screen.model.detailData
            onDismiss: screen.model.dismissDetail()
        }
    }
    Component {
        id: resultView
        Loader {
            readonly property var result: screen.model.resultData
            sourceComponent: result.kind === "cpu" ? cpuResult
                           : result.kind === "all" ? allResult
                           : result.kind ? kindResult : null
        }
    }
    Component {
        id: cpuResult
        CPUBenchmarkResultView {
            result: screen.model.resultData
            shareState: screen.model.shareState
            canShare: true
            onShare: screen.model.share()
            onDismiss: screen.model.dismissResult()
        }
    }
    Component {
        id: kindResult
        BenchmarkKindResultView {
            result: screen.model.resultData
            shareState: screen.model.shareState
            canShare: true
            onShare: screen.model.share()
            onDismiss: screen.model.dismissResult()
        }
    }
    Component {
        id: allResult
        AllBenchmarkResultView {
            result: screen.model.resultData
            shareState: screen.model.shareState
            canShare: true
            onShare: screen.model.share()
            onDismiss: screen.model.dismissResult()
        }
    }
}
