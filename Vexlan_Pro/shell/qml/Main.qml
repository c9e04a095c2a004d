import QtQuick
import QtQuick.Controls
import ZelkorPro

// The main window.
ApplicationWindow {
    width: 1260
    height: 740
    minimumWidth: 1150
    minimumHeight: 620
    visible: true
    title: "Zelkor Pro"

    ContentView {
        anchors.fill: parent
    }
}
