import QtQuick
import ZelkorPro

// The monitor domain: shows the overview, inspector, sensors or health screen, as its sub-tab index
// selects. Each screen is created when shown and discarded when another one is chosen.
Item {
    id: container

    property var appModel: ProAppModel

    Loader {
        anchors.fill: parent
        source: Qt.resolvedUrl(DomainScreens.monitorScreen(container.appModel.monitorSubTab) + ".qml")
    }
}
