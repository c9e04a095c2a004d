import QtQuick
import QtQuick.Controls
import ZelkorPro

// The text field of every screen: a rounded, tinted box with a placeholder in the
// tertiary text colour and an accent ring while it has the keyboard focus.
TextField {
    id: control

    color: DesignStyle.primary
    placeholderTextColor: DesignStyle.tertiary
    selectionColor: AppPalette.accent
    selectedTextColor: "white"
    font.pixelSize: 13
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    opacity: enabled ? 1 : 0.5

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 26
        radius: 6
        color: AppPalette.dark ? Qt.rgba(1, 1, 1, control.hovered ? 0.10 : 0.07)
                               : Qt.rgba(1, 1, 1, control.hovered ? 0.95 : 0.85)
        border.width: 1
        border.color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(0, 0, 0, 0.18)

        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 3
            border.color: AppPalette.accent
            opacity: 0.55
            visible: control.activeFocus
        }
    }
}
