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

    onVisibleChanged: visible ? systemMonitor.start() : systemMonitor.stop()
    Component.onCompleted: if (visible) systemMonitor.start()
    Component.onDestruction: systemMonitor.stop()

    Loader {
        anchors.fill: parent
        source: Qt.resolvedUrl(DomainScreens.monitorScreen(container.appModel.monitorSubTab) + ".qml")
    }
}
