import QtQuick
import QtQuick.Controls
import ZelkorPro

// The button that removes things (a clean, a deletion). When it can act: white text on
// a deep red that keeps the text readable (at least 4.5:1) in both appearances. When it
// cannot: no red at all, only the greyed frame of a disabled control, so the two states
// never look alike.
Button {
    id: control

    readonly property color fill: DesignStyle.filled(AppPalette.dark ? "#D32F2F" : "#C62828")

    focusPolicy: Qt.StrongFocus

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: control.enabled ? "white" : DesignStyle.dimmed
    }

    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 28
        radius: 5
        color: !control.enabled ? "transparent"
             : control.down ? Qt.darker(control.fill, 1.2)
             : control.hovered ? Qt.darker(control.fill, 1.08) : control.fill
        border.width: control.enabled ? 0 : 1
        border.color: DesignStyle.outlineOn("transparent")

        FocusRing {
            control: control
            radiusOfControl: 5
        }
    }
}
