import QtQuick
import ZelkorPro

// The tuning domain: shows fan and battery, system tweaks or maintenance, as its sub-tab index
// selects. Each screen is created when shown and discarded when another one is chosen.
Item {
    id: container

    property var appModel: ProAppModel

    Loader {
        anchors.fill: parent
        source: Qt.resolvedUrl(DomainScreens.tuningScreen(container.appModel.tuningSubTab) + ".qml")
    }
}
