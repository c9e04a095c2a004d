import QtQuick
import ZelkorPro

// The keyboard focus ring of every control: an accent outline just outside `control`,
// shown only while the keyboard (not a click) gave it the focus. Placed inside the
// control (or its background) and filled over it.
Rectangle {
    id: ring

    property Item control: parent
    property real radiusOfControl: 6

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -3
    radius: radiusOfControl + 3
    color: "transparent"
    border.width: 2
    border.color: AppPalette.accent
    opacity: 0.6
    z: 10
    visible: control ? (control.visualFocus !== undefined ? control.visualFocus : control.activeFocus) : false
}
