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

    // Tab onto a control scrolled out of sight brings it into view, as a keyboard user
    // expects; a control already in view, or one taller than the area that shows part
    // of itself, leaves the position alone.
    Connections {
        target: control.Window.window
        function onActiveFocusItemChanged() { control.reveal(control.Window.activeFocusItem) }
    }

    function reveal(item) {
        const flick = control.contentItem
        if (!item || !flick || flick.contentY === undefined || !flick.contentItem) return
        let inside = item.parent
        while (inside && inside !== flick.contentItem) inside = inside.parent
        if (!inside) return
        const margin = 8
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        const bottom = top + item.height
        const shownTop = flick.contentY
        const shownBottom = shownTop + flick.height
        if (top >= shownTop && bottom <= shownBottom) return
        if (item.height > flick.height && bottom > shownTop && top < shownBottom) return
        const highest = Math.max(0, flick.contentHeight - flick.height)
        flick.contentY = top < shownTop || item.height > flick.height
            ? Math.max(0, top - margin)
            : Math.min(highest, bottom - flick.height + margin)
    }
}
