import QtQuick
import QtQuick.Controls
import ZelkorPro

// A row of a list that acts when clicked: tinted under the pointer and while pressed,
// in the accent's pale tint when `selected`, with an accent ring under keyboard focus.
// The row's content is the screen's own.
ItemDelegate {
    id: control

    property bool selected: false

    focusPolicy: Qt.StrongFocus

    background: Rectangle {
        color: control.selected ? DesignStyle.withOpacity(AppPalette.accent, 0.06)
                                : DesignStyle.withOpacity(DesignStyle.primary, control.down ? 0.08 : control.hovered ? 0.04 : 0)

        FocusRing {
            control: control
            anchors.margins: 1
            radiusOfControl: 3
        }
    }
}
