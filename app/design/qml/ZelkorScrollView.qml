import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import ZelkorPro

// A scrolling area with the design system's scroll bars: the vertical one along the
// trailing edge, the horizontal one along the bottom. Built on the template, not on the
// style's scroll view, which would make bars of its own beside these.
T.ScrollView {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    // Tab may land on a control scrolled out of sight: the area brings it in.
    readonly property KeyboardReveal keyboardReveal: KeyboardReveal { flickable: control.contentItem }

    // The arrows and paging keys scroll the area only when the area itself holds the
    // keyboard: one a control inside leaves unused (a switch, a field, a button) must not
    // move the page under it, where the focused control would slide out of sight.
    Keys.onPressed: (event) => {
        if (control.Window.activeFocusItem !== control && DesignStyle.isScrollKey(event.key))
            event.accepted = true
    }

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
