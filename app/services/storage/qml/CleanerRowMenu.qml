import QtQuick
import QtQuick.Controls
import ZelkorPro

// The context menu of a cleaner list's rows: one per list, opened for the row that
// was clicked. A menu inside every row was built with each row the list made, which is
// most of what a list publish costs; opened on demand it costs nothing until used.
ZelkorMenu {
    id: menu

    // The screen's model: reveal(row) and copyPath(row).
    property var actions: null
    // The row the menu was opened for. A listed row is never on the never-clean list (the
    // screens hide what is); entries leave the list from its panel.
    property int row: -1
    // The reveal entry's title; a screen that knows the desktop's name for its file
    // manager gives that one. It may hold that outside name: drawn as plain text.
    property string revealText: ""

    // The never-clean entry was chosen for `row`.
    signal neverClean(int row)

    function openFor(row) {
        menu.row = row
        menu.popup()
    }

    // For the Menu key or Shift+F10 pressed in a row (on its check box): the menu for
    // `row`, opened at the row's item.
    function openForRowKey(event, row, item) {
        if (!DesignStyle.isMenuKey(event.key, event.modifiers)) return
        menu.row = row
        openForKey(event, item)
    }

    PlainMenuItem {
        text: menu.revealText.length > 0 ? menu.revealText : qsTr("在文件管理器中显示")
        onTriggered: menu.actions.reveal(menu.row)
    }
    ZelkorMenuItem {
        text: qsTr("拷贝路径")
        onTriggered: menu.actions.copyPath(menu.row)
    }
    ZelkorMenuSeparator {}
    ZelkorMenuItem {
        text: qsTr("永不清理此项")
        onTriggered: menu.neverClean(menu.row)
    }
}
