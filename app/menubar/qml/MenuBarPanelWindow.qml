import QtQuick
import QtQuick.Controls
import ZelkorPro

// The tray panel's frameless window. The tray places it at its icon and shows it; it
// hides itself when it loses activation, and tells the controller while it is shown.
Window {
    id: window

    property MenuBarController controller
    property PrivacyMonitor privacy
    signal openApp()
    signal quitApp()

    readonly property Item content: content

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    width: content.width
    height: content.implicitHeight
    color: "transparent"
    title: qsTr("Zelkor Pro")

    onVisibleChanged: if (controller) controller.popoverOpen = visible
    onActiveChanged: if (!active && visible && !content.model.confirmText) window.hide()

    // A closed dialog, menu or other pop-up gives the keyboard back to what opened it.
    FocusReturn {}

    // Hidden, the panel's items would still read as visible; its content goes with it, so
    // nothing of it animates or draws between two openings.
    MenuBarContentView {
        id: content
        visible: WindowExposure.exposed
        // The panel holds the keyboard when it opens, so Tab walks it and Escape closes it.
        focus: true
        onCloseRequested: window.hide()
        controller: window.controller
        privacy: window.privacy
        onOpenApp: window.openApp()
        onQuitApp: window.quitApp()
    }
}
