import QtQuick
import ZelkorPro

// A row that works by keyboard as by pointer: a Tab stop with the focus ring while it has
// an action or a menu. Space and Enter emit `activated` (or open the menu, for a row whose
// actions all live there); the Menu key and Shift+F10 open `menu` at the row; a right-click
// opens it at the pointer. Without a `menu` but with `hasMenu`, `menuRequested` asks the
// screen for one made on demand (`at` is the pointer, or null from the keyboard).
Item {
    id: row

    property ZelkorMenu menu: null
    property bool hasMenu: menu !== null
    property bool hasAction: false
    property real ringRadius: 4

    signal activated()
    signal menuRequested(var at)

    function openMenu(at) {
        if (menu) {
            if (at) menu.popup()
            else menu.popupAt(row)
        } else {
            row.menuRequested(at)
        }
    }

    activeFocusOnTab: hasMenu || hasAction
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (!row.hasAction && !row.hasMenu) return
            event.accepted = true
            if (row.hasAction) row.activated()
            else row.openMenu(null)
        } else if (row.hasMenu && DesignStyle.isMenuKey(event.key, event.modifiers)) {
            event.accepted = true
            row.openMenu(null)
        }
    }

    FocusRing {
        control: row
        radiusOfControl: row.ringRadius
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: row.hasMenu
        onTapped: (eventPoint) => row.openMenu(eventPoint.position)
    }
}
