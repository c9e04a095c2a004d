import QtQuick
import ZelkorPro

// The benchmark domain: shows the benchmarks or the speed test, as its sub-tab index
// selects. Each screen is created when shown and discarded when another one is chosen.
Item {
    id: container

    property var appModel: ProAppModel

    Loader {
        anchors.fill: parent
        source: Qt.resolvedUrl(DomainScreens.benchmarkScreen(container.appModel.benchmarkSubTab) + ".qml")
    }
}
