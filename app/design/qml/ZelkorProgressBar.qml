import QtQuick
import QtQuick.Controls
import ZelkorPro

// The progress bar of every screen: a rounded track in a pale `tint` and a rounded fill
// in the tint itself.
ProgressBar {
    id: control

    property color tint: AppPalette.accent
    property real thickness: 6

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: control.thickness
        radius: height / 2
        color: Qt.rgba(control.tint.r, control.tint.g, control.tint.b, AppPalette.dark ? 0.22 : 0.15)
    }

    contentItem: Item {
        implicitWidth: 160
        implicitHeight: control.thickness

        Rectangle {
            width: parent.width * control.visualPosition
            height: parent.height
            radius: height / 2
            color: control.tint
            visible: control.visualPosition > 0
        }
    }
}
