import QtQuick
import QtQuick.Controls
import ZelkorPro

// A scrolling area with the design system's scroll bars in place of the style's: the
// vertical one along the trailing edge, the horizontal one along the bottom.
ScrollView {
    id: control

    ScrollBar.vertical: ZelkorScrollBar {
        parent: control
        x: control.mirrored ? 0 : control.width - width
        y: control.topPadding
        height: control.availableHeight
        active: control.ScrollBar.horizontal.active
    }

    ScrollBar.horizontal: ZelkorScrollBar {
        parent: control
        x: control.leftPadding
        y: control.height - height
        width: control.availableWidth
        active: control.ScrollBar.vertical.active
    }
}
