// Wires the screens: the settings domain puts the account screen's tab beside the general settings and the about page.
import QtQuick
import ZelkorPro

// The settings domain: the account tab (index 0), the general settings (1) or, for any
// other index, the about page. The update checker lives here rather than in the about
// page, so a result found earlier is still shown after switching tabs; leaving the domain
// discards it with the container.
Item {
    id: container

    property var appModel: ProAppModel

    readonly property string tabFile: {
        const index = container.appModel.settingsSubTab
        if (index === 0) return "SettingsAccountTab.qml"
        if (index === 1) return "GeneralSettingsView.qml"
        return "AboutView.qml"
    }

    function loadTab() {
        const properties = tabFile === "AboutView.qml" ? { updateChecker: checker } : {}
        tab.setSource(Qt.resolvedUrl(tabFile), properties)
    }

    onTabFileChanged: loadTab()
    Component.onCompleted: loadTab()

    UpdateChecker {
        id: checker
    }

    Loader {
        id: tab
        anchors.fill: parent
    }
}
