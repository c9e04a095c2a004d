import QtQuick
import ZelkorPro

// The apps domain: shows the uninstaller or the orphaned leftovers, as its sub-tab index
// selects. Each screen is created when shown and discarded when another one is chosen.
Item {
    id: container

    property var appModel: ProAppModel

    Loader {
        anchors.fill: parent
        source: Qt.resolvedUrl(DomainScreens.appsScreen(container.appModel.appsSubTab) + ".qml")
    }
}
