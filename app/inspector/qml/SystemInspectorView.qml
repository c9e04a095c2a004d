import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The system inspector: the top bar, the table of the domain shown with the detail
// panel of the selected row below it, the summary strip, the one confirmation every
// termination asks, and the outcome toast at the bottom right. Fed by the monitor
// domain's sensor and system monitors.
Item {
    id: view

    property SensorMonitorModel sensorMonitor: null
    property SystemMonitorModel systemMonitor: null
    // A screen state made elsewhere (tests hand in one with fake services); by default
    // the view's own, fed by the two monitors.
    property SystemInspectorScreen externalScreen: null
    readonly property SystemInspectorScreen screen: externalScreen !== null ? externalScreen : ownScreen
    // The narrowest the table area gets; a narrower window clips instead of squeezing it.
    readonly property int inspectorContentMinWidth: 845

    clip: true

    SystemInspectorScreen {
        id: ownScreen
        sensorMonitor: view.externalScreen === null ? view.sensorMonitor : null
        systemMonitor: view.externalScreen === null ? view.systemMonitor : null
    }
    Component.onCompleted: view.screen.appear()

    ColumnLayout {
        id: stack
        width: Math.max(view.width, view.inspectorContentMinWidth)
        height: view.height
        spacing: 0

        InspectorTopBar {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            model: view.screen.model
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: DesignStyle.withOpacity(DesignStyle.secondary, 0.25) }

        Item {
            id: tableArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: view.inspectorContentMinWidth

            InspectorTable {
                id: table
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: detailBox.top
                screen: view.screen
            }

            // The neural-engine standby panel over an empty table.
            Rectangle {
                objectName: "aneStandby"
                anchors.fill: table
                anchors.topMargin: 26
                visible: view.screen.model.selectedDomain === "ANE" && view.screen.aneStandby
                color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.03) : Qt.rgba(0, 0, 0, 0.02)
                Column {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 40, 380)
                    spacing: 8
                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "brain.head.profile"
                        size: 32
                        color: DesignStyle.symbolOnWindow(DesignStyle.withOpacity(AppPalette.purple, 0.7))
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: DesignStyle.primary
                        text: view.screen.aneDevicePresent ? qsTr("Apple Neural Engine (ANE) 处于低功耗待机状态")
                                                      : qsTr("此电脑没有神经引擎")
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: DesignStyle.secondary
                        text: view.screen.aneDevicePresent
                              ? qsTr("当前无正在推理或绑定 ANE 硬件加速的应用。当系统执行 CoreML、图像分析或大模型推理时，会自动唤醒并在此列出。")
                              : qsTr("内核的加速器类 (/sys/class/accel) 中没有设备，因此没有可列出的神经引擎客户端。")
                    }
                }
            }

            // The GPU table's panel on a machine without a GPU.
            Rectangle {
                objectName: "gpuAbsent"
                anchors.fill: table
                anchors.topMargin: 26
                visible: view.screen.model.selectedDomain === "GPU" && view.screen.gpuAbsent
                color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.03) : Qt.rgba(0, 0, 0, 0.02)
                Column {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 40, 380)
                    spacing: 8
                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "display"
                        size: 32
                        color: DesignStyle.symbolOnWindow(DesignStyle.withOpacity(AppPalette.orange, 0.7))
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: DesignStyle.primary
                        text: qsTr("此电脑没有可用的 GPU")
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: DesignStyle.secondary
                        text: qsTr("内核的显示设备类 (/sys/class/drm) 中没有可读的显卡，因此没有可列出的图形客户端。")
                    }
                }
            }

            // The detail panel of the selected row: slides in from the bottom.
            Rectangle {
                id: detailBox
                objectName: "detailContainer"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: view.screen.hasDetail ? 260 : 0
                opacity: view.screen.hasDetail ? 1 : 0
                clip: true
                color: AppPalette.dark ? Qt.rgba(0, 0, 0, 0.25) : "#ececf1"
                Behavior on height { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
                Behavior on opacity { NumberAnimation { duration: 200 } }

                Rectangle { width: parent.width; height: 1; color: DesignStyle.withOpacity(DesignStyle.secondary, 0.3); z: 1 }

                ZelkorScrollView {
                    anchors.fill: parent
                    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                    contentWidth: availableWidth

                    Loader {
                        width: parent.width
                        active: view.screen.hasDetail
                        sourceComponent: Item {
                            implicitHeight: panel.implicitHeight + 24
                            ProcessDetailPanel {
                                id: panel
                                objectName: "detailPanel"
                                x: 12
                                y: 12
                                width: parent.width - 24
                                group: view.screen.detailGroup
                                cpuSharePercent: view.screen.detailCpuShare
                                network: view.screen.detailNetwork === undefined ? null : view.screen.detailNetwork
                                displayName: view.screen.detailName
                                onTerminateRequested: view.screen.terminateDetail()
                            }
                        }
                    }
                }
            }
        }

        InspectorSummaryStrip {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            screen: view.screen
        }
    }

    // The confirmation of the last action, floating over the bottom-right corner.
    Rectangle {
        id: toast
        objectName: "toast"
        readonly property bool shown: view.screen.model.toastMessage.length > 0
        property string shownText: ""
        anchors.right: parent.right
        anchors.rightMargin: 20
        y: shown ? parent.height - height - 20 : parent.height + 10
        opacity: shown ? 1 : 0
        visible: opacity > 0
        width: toastRow.implicitWidth + 28
        height: toastRow.implicitHeight + 18
        radius: height / 2
        color: AppPalette.dark ? Qt.rgba(0.2, 0.2, 0.22, 0.92) : Qt.rgba(1, 1, 1, 0.92)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.15)
        Behavior on y { NumberAnimation { duration: 350; easing.type: Easing.OutBack; easing.overshoot: 0.6 } }
        Behavior on opacity { NumberAnimation { duration: 300 } }
        onShownChanged: if (shown) shownText = view.screen.model.toastMessage
        Connections {
            target: view.screen.model
            function onToastMessageChanged() { if (view.screen.model.toastMessage.length > 0) toast.shownText = view.screen.model.toastMessage }
        }

        Row {
            id: toastRow
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                name: view.screen.model.toastPositive ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
                size: 14
                color: DesignStyle.symbolOnWindow(view.screen.model.toastPositive ? AppPalette.green : AppPalette.orange)
            }
            Text {
                text: toast.shownText
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Medium
                color: DesignStyle.primary
            }
        }
    }

    // The one confirmation of every termination: groups, single processes and ports.
    ConfirmPopup {
        id: confirm
        objectName: "terminationConfirmation"
        anchors.centerIn: parent
        width: 420
        title: view.screen.confirmationTitle
        message: view.screen.confirmationText
        confirmText: view.screen.confirmationAction
        onConfirmed: view.screen.confirmTermination()
        // Cancel, Escape or a click outside: whatever closes it while still asked declines.
        onClosed: if (view.screen.confirmationPending) view.screen.cancelTermination()
        Connections {
            target: view.screen
            function onConfirmationChanged() {
                if (view.screen.confirmationPending) confirm.open()
                else confirm.close()
            }
        }
    }
}
