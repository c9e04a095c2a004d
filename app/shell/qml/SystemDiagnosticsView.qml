import QtQuick
import ZelkorPro

// The monitor domain: shows the overview, inspector, sensors or health screen, as its sub-tab index
// selects. Each screen is created when shown and discarded when another one is chosen.
Item {
    id: container

    property var appModel: ProAppModel
    // The domain's system monitor: one sample a second while the container is shown.
    property alias systemMonitor: systemMonitor

    SystemMonitorModel {
        id: systemMonitor
        interval: 1
    }

    // Shown means visible in a window that is itself shown: a closed main window hides
    // its window, not this item, and the domain's 1 s sampling must stop with it (the
    // tray keeps its own slower monitors). Outside any window the item alone decides.
    readonly property bool shown: visible && (Window.window ? Window.window.visible : true)

    onShownChanged: shown ? systemMonitor.start() : systemMonitor.stop()
    Component.onCompleted: if (shown) systemMonitor.start()
    Component.onDestruction: systemMonitor.stop()

    // The screen exists only while shown. A closed main window is only hidden, and a
    // spinner left on the screen (the overview waiting for a first sample from a monitor
    // that stopped with the window, say) would keep the animation timer waking the GUI
    // thread 60 times a second for as long as the tray runs: an animator started or
    // left running in a window that does not render never finishes. Destroying the
    // screen ends its animations; showing the window builds it again from the monitors.
    Loader {
        anchors.fill: parent
        active: container.shown
        // The inspector waits behind a gate for the sensor monitor's first sample.
        source: Qt.resolvedUrl((container.appModel.monitorSubTab === 1
                                ? "MonitorInspectorGate"
                                : DomainScreens.monitorScreen(container.appModel.monitorSubTab)) + ".qml")
        onLoaded: {
            if ("sensorMonitor" in item) item.sensorMonitor = sensorMonitor
            if ("systemMonitor" in item) item.systemMonitor = systemMonitor
        }
    }

    // The domain's sensor monitor: one sample a second, up to 15 processes, while the container is shown.
    property alias sensorMonitor: sensorMonitor

    SensorMonitorModel {
        id: sensorMonitor
        interval: 1
        processLimit: 15
        measuresCoreFrequencies: true
        Component.onCompleted: if (container.shown) sensorMonitor.start()
        Component.onDestruction: sensorMonitor.stop()
    }

    Connections {
        target: container
        function onShownChanged() { container.shown ? sensorMonitor.start() : sensorMonitor.stop() }
    }
}
