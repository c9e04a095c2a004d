import QtQuick
import QtQuick.Controls

// The right-click menu of a cleaner list's rows: one per list, opened for the row that
// was clicked. A menu inside every row was built with each row the list made, which is
// most of what a list publish costs; opened on demand it costs nothing until used.
Menu {
    id: menu

    // The screen's model: reveal(row) and copyPath(row).
    property var actions: null
    // The row the menu was opened for, and whether its item is on the never-clean list.
    property int row: -1
    property bool listed: false

    // The never-clean entry was chosen for `row`.
    signal neverClean(int row)

    function openFor(row, listed) {
        menu.row = row
        menu.listed = listed
        menu.popup()
    }

    MenuItem {
        text: qsTr("在文件管理器中显示")
        onTriggered: menu.actions.reveal(menu.row)
    }
    MenuItem {
        text: qsTr("拷贝路径")
        onTriggered: menu.actions.copyPath(menu.row)
    }
    MenuSeparator {}
    MenuItem {
        text: menu.listed ? qsTr("移出白名单") : qsTr("永不清理此项")
        onTriggered: menu.neverClean(menu.row)
    }
}
