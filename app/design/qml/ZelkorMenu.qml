import QtQuick
import QtQuick.Controls
import ZelkorPro

// The context and pop-up menu of every screen: a rounded panel of ZelkorMenuItem entries.
// The arrows move through the entries, Enter takes one, Escape closes it. A row's context
// menu opens at the pointer on a right-click and at the row for the Menu key or
// Shift+F10 (`openForKey`), where the pointer may be anywhere.
Menu {
    id: menu

    // Opens the menu under `item`'s leading edge with its first usable entry current, so
    // the arrows and Enter work at once.
    function popupAt(item) {
        menu.returnFocusTo = item.Window.activeFocusItem
        // Placed in the menu's own parent rather than re-parented to `item`: a list row may
        // be reused for another entry while the menu is open.
        const at = Qt.point(Math.min(16, item.width / 2), item.height)
        if (parent) {
            const p = item.mapToItem(parent, at.x, at.y)
            popup(p.x, p.y)
        } else {
            popup(item, at.x, at.y)
        }
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry && entry.highlighted !== undefined && entry.visible && entry.enabled && entry.height > 0) {
                currentIndex = i
                break
            }
        }
    }

    // Opens the menu at `item` when `event` is a menu key, and takes the key; leaves any
    // other key alone. True when it opened.
    function openForKey(event, item) {
        if (!DesignStyle.isMenuKey(event.key, event.modifiers)) return false
        event.accepted = true
        popupAt(item)
        return true
    }

    // Where the keyboard was when a key opened the menu; it goes back there on closing,
    // unless what an entry did took it elsewhere (a question that opened).
    property Item returnFocusTo: null
    onClosed: {
        const back = menu.returnFocusTo
        menu.returnFocusTo = null
        if (!back || !back.visible) return
        const now = back.Window.activeFocusItem
        let inMenu = false
        for (let up = now; up && !inMenu; up = up.parent) inMenu = up === menu.contentItem || up === menu.background
        if (!now || inMenu || now === back.Window.contentItem) back.forceActiveFocus(Qt.ShortcutFocusReason)
    }

    padding: 4
    delegate: ZelkorMenuItem {}
    background: ZelkorMenuBackground {
        implicitWidth: 180
    }
}
