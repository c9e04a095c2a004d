import QtQuick
import ZelkorPro

// The keyboard focus ring of every control: an outline just outside `control`, shown only
// while the keyboard (not a click) gave it the focus. Placed inside the control (or its
// background) and filled over it. Drawn opaque in a colour of its own that stands out at
// 3:1 from the surfaces around it and from the fill it sits on (`fill`, the backing it is
// placed in by default): on an accent-filled row the ring takes the text colour.
Rectangle {
    id: ring

    property Item control: parent
    property real radiusOfControl: 6
    property color fill: parent && parent.color !== undefined ? parent.color : "transparent"

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -3
    radius: radiusOfControl + 3
    color: "transparent"
    border.width: 2
    // The property read first ties the binding to the appearance, which the call alone
    // would not.
    border.color: DesignStyle.focusRing.a >= 0 ? DesignStyle.focusRingOn(fill) : DesignStyle.focusRing
    z: 10
    visible: control ? (control.visualFocus !== undefined ? control.visualFocus : control.activeFocus) : false
}
