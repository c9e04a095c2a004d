import QtQuick
import ZelkorPro

// Keeps what holds the keyboard in sight inside `flickable`: Tab may land on a control
// scrolled out of view, and the area scrolls it in, with room for its ring. A list holding
// the keyboard is seen by its current row. Held in a property of any scrolling area.
QtObject {
    id: reveal

    property Flickable flickable
    readonly property Item keyboardItem: flickable && flickable.Window.window
                                         ? flickable.Window.window.activeFocusItem : null

    onKeyboardItemChanged: show(keyboardItem)

    function show(item) {
        const flick = reveal.flickable
        if (!item || !flick || !flick.contentItem) return
        let inside = false
        for (let up = item.parent; up; up = up.parent)
            if (up === flick.contentItem) { inside = true; break }
        if (!inside) return
        if (item.currentItem) item = item.currentItem
        const room = 8
        const at = item.mapToItem(flick.contentItem, 0, 0, item.width, item.height)
        const fit = (start, length, view, size, origin, extent) => {
            let to = view
            if (at[start] + at[length] + room > view + flick[size]) to = at[start] + at[length] + room - flick[size]
            if (at[start] - room < to) to = at[start] - room
            return Math.max(origin, Math.min(to, origin + extent - flick[size]))
        }
        flick.contentY = fit("y", "height", flick.contentY, "height", flick.originY, flick.contentHeight)
        flick.contentX = fit("x", "width", flick.contentX, "width", flick.originX, flick.contentWidth)
    }
}
