import QtQuick
import ZelkorPro

// A list the keyboard walks as one Tab stop: Up and Down move the current row, Space and
// Enter act on it (`activated`), the Menu key or Shift+F10 ask for its context menu at the
// row (`menuRequested`; the screen's ZelkorMenu opens with `popupAt(row)`). The current row
// carries the focus ring while the list holds the keyboard; a click moves neither.
ListView {
    id: list

    signal activated(int index)
    signal menuRequested(int index, Item row)

    activeFocusOnTab: count > 0
    keyNavigationEnabled: true
    // The ring jumps with the current row: nothing animates for a key press.
    highlightMoveDuration: 0
    highlightMoveVelocity: -1
    highlightResizeDuration: 0
    highlightResizeVelocity: -1
    highlight: Item {
        z: 3
        FocusRing {
            control: list
            anchors.margins: 1
            radiusOfControl: 6
        }
    }

    // The keyboard lands on a row: the first when none is current (a list filled after
    // it was made, or reset, has none).
    onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0

    function activateCurrent(event) {
        if (currentIndex < 0 || !currentItem) return
        event.accepted = true
        list.activated(currentIndex)
    }

    Keys.onSpacePressed: (event) => activateCurrent(event)
    Keys.onReturnPressed: (event) => activateCurrent(event)
    Keys.onEnterPressed: (event) => activateCurrent(event)
    Keys.onPressed: (event) => {
        if (!DesignStyle.isMenuKey(event.key, event.modifiers) || currentIndex < 0 || !currentItem) return
        event.accepted = true
        list.positionViewAtIndex(currentIndex, ListView.Contain)
        list.menuRequested(currentIndex, currentItem)
    }
}
