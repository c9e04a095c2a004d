import QtQuick
import QtQuick.Controls
import ZelkorPro

// The inspector sub-tab of the monitor domain: says so when hardware telemetry cannot be read here,
// waits for the sensor monitor's first sample, then shows the inspector.
Item {
    id: gate

    // The monitor domain's sensor monitor; without one the gate keeps waiting.
    property SensorMonitorModel sensorMonitor: null
    // The monitor domain's system monitor, handed on to the inspector.
    property SystemMonitorModel systemMonitor: null

    readonly property bool unsupported: gate.sensorMonitor !== null && !gate.sensorMonitor.supported
    readonly property bool ready: gate.sensorMonitor !== null && gate.sensorMonitor.hasSnapshot

    Column {
        objectName: "unavailableState"
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 420)
        spacing: 10
        visible: gate.unsupported

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "exclamationmark.triangle"
            size: 40
            opacity: 0.55
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("硬件遥测在当前环境不可用")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: palette.windowText
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("需要特权辅助工具或支持 Apple Silicon 的环境。")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: DesignStyle.secondary
        }
    }

    Column {
        objectName: "initialisingState"
        anchors.centerIn: parent
        spacing: 12
        visible: !gate.unsupported && !gate.ready

        ZelkorBusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("正在初始化深度遥测引擎...")
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: DesignStyle.secondary
        }
    }

    Loader {
        objectName: "inspector"
        anchors.fill: parent
        active: !gate.unsupported && gate.ready
        source: Qt.resolvedUrl("SystemInspectorView.qml")
        onLoaded: {
            if ("sensorMonitor" in item) item.sensorMonitor = Qt.binding(() => gate.sensorMonitor)
            if ("systemMonitor" in item) item.systemMonitor = Qt.binding(() => gate.systemMonitor)
        }
    }
}
