import QtQml.Models
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The space explorer: the folders and files of one folder by allocated size; walk in
// and back, measure again, show or hide hidden items, sort, and move single items to
// the Trash after a confirmation.
Item {
    id: screen

    property alias model: explorer
    property bool showDeleteConfirm: false

    implicitWidth: 720
    implicitHeight: 560

    function accentColor(name) {
        if (name === "red") return AppPalette.red
        if (name === "orange") return AppPalette.orange
        if (name === "blue") return AppPalette.blue
        return palette.placeholderText
    }

    DiskExplorerModel {
        id: explorer
    }

    // The entry menu for `row`: at the pointer's `at` for a right-click, at the row for the
    // keyboard (`at` null).
    function openEntryMenu(index, isDirectory, rowItem, at) {
        entryMenu.row = index
        entryMenu.rowIsDirectory = isDirectory
        if (at) entryMenu.popup(rowItem, at.x, at.y)
        else entryMenu.popupAt(rowItem)
    }

    Component.onCompleted: explorer.appear()
    Component.onDestruction: explorer.disappear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Toolbar
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: toolbar.implicitHeight + 12
            color: palette.window

            RowLayout {
                id: toolbar
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8

                ZelkorToolButton {
                    visible: explorer.canGoBack
                    text: qsTr("Back")
                    symbol: "chevron.left"
                    symbolSize: 15
                    onClicked: explorer.goBack()
                }
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Space Explorer")
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: palette.windowText
                }
                Item { Layout.fillWidth: true }
                ZelkorToolButton {
                    id: hiddenToggle
                    checkable: true
                    checked: explorer.showHidden
                    onToggled: explorer.showHidden = checked
                    ToolTip.visible: hovered
                    ToolTip.text: explorer.showHidden ? qsTr("Hidden files are shown. Click to hide them.")
                                                      : qsTr("Hidden files are hidden. Click to show them.")
                    symbol: explorer.showHidden ? "eye" : "eye.slash"
                    symbolSize: 15
                    text: explorer.showHidden ? qsTr("Hiding Off") : qsTr("Show Hidden")
                }
                ZelkorToolButton {
                    enabled: !explorer.scanning && explorer.hasFolder
                    onClicked: explorer.rescan()
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Measure this folder again")
                    symbol: "arrow.clockwise"
                    symbolSize: 15
                    text: qsTr("Rescan")
                }
                ZelkorToolButton {
                    id: sortButton
                    onClicked: sortMenu.popup(sortButton, 0, sortButton.height)
                    symbol: explorer.sortSymbol
                    symbolSize: 15
                    text: qsTr("Sort")
                    ZelkorMenu {
                        id: sortMenu
                        Instantiator {
                            model: explorer.sortOptions
                            delegate: PlainMenuItem {
                                required property var modelData
                                required property int index
                                text: modelData.label
                                onTriggered: explorer.sortOption = index
                            }
                            onObjectAdded: (index, object) => sortMenu.insertItem(index, object)
                            onObjectRemoved: (index, object) => sortMenu.removeItem(object)
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: palette.mid; opacity: 0.4 }

        // No access
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !explorer.hasAccess
            spacing: 16
            Item { Layout.fillHeight: true }
            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "lock.shield"
                size: 48
                color: palette.placeholderText
            }
            Text {
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Grant access in the Cleaner tab first")
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: palette.placeholderText
            }
            Item { Layout.fillHeight: true }
        }

        // Header
        Rectangle {
            Layout.fillWidth: true
            visible: explorer.hasAccess
            implicitHeight: header.implicitHeight + 20
            color: Qt.rgba(0.5, 0.5, 0.5, 0.06)

            RowLayout {
                id: header
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 6
                SymbolIcon { name: "folder"; size: 14; color: palette.placeholderText }
                Text {
                    Layout.fillWidth: true
                    visible: explorer.hasFolder
                    text: explorer.displayPath
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: palette.placeholderText
                }
                Item { visible: !explorer.hasFolder; Layout.fillWidth: true }
                Text {
                    text: explorer.summaryText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.family: "monospace"
                    color: palette.placeholderText
                }
            }
        }

        // Stale banner
        Rectangle {
            Layout.fillWidth: true
            visible: explorer.hasAccess && explorer.stale
            implicitHeight: banner.implicitHeight + 12
            color: Qt.rgba(AppPalette.yellow.r, AppPalette.yellow.g, AppPalette.yellow.b, 0.08)

            RowLayout {
                id: banner
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 8
                SymbolIcon { name: "exclamationmark.arrow.circlepath"; size: 14; color: DesignStyle.symbolOnWindow(AppPalette.yellow) }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: qsTr("检测到此文件夹内容已变化，测量结果可能已过期。")
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: palette.placeholderText
                }
                ZelkorButton {
                    text: qsTr("重新测量")
                    font.pixelSize: 11
                    enabled: !explorer.scanning
                    onClicked: explorer.rescan()
                }
            }
        }

        // Folders that could not be read: the sizes shown are smaller than the truth
        Rectangle {
            Layout.fillWidth: true
            visible: explorer.hasAccess && explorer.unreadableFolders > 0
            implicitHeight: unreadableBanner.implicitHeight + 12
            color: Qt.rgba(AppPalette.yellow.r, AppPalette.yellow.g, AppPalette.yellow.b, 0.08)

            RowLayout {
                id: unreadableBanner
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 8
                SymbolIcon { name: "exclamationmark.triangle"; size: 14; color: DesignStyle.symbolOnWindow(AppPalette.yellow) }
                Text {
                    Layout.fillWidth: true
                    text: qsTr("有 %n 个文件夹无法读取，总计不完整：标有 ≥ 的大小不含其中内容。", "", explorer.unreadableFolders)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: palette.placeholderText
                }
            }
        }

        // Moving to the Trash, or why the last move failed
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.topMargin: 4
            visible: explorer.trashing
            spacing: 8
            ZelkorBusyIndicator {
                implicitWidth: 16
                implicitHeight: 16
                running: parent.visible
            }
            Text {
                textFormat: Text.PlainText
                text: qsTr("Moving to Trash…")
                font.pixelSize: 11
                color: palette.placeholderText
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 6
            visible: explorer.trashFailure.length > 0
            text: explorer.trashFailure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 11
            color: DesignStyle.readableOnWindow(AppPalette.red)
        }

        // Content
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: explorer.hasAccess

            ColumnLayout {
                anchors.centerIn: parent
                visible: explorer.scanning
                spacing: 12
                ZelkorBusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: visible
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Scanning...")
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: palette.placeholderText
                }
            }

            ColumnLayout {
                anchors.centerIn: parent
                visible: !explorer.scanning && list.count === 0
                spacing: 12
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "folder"
                    size: 48
                    color: DesignStyle.tertiary
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Empty folder")
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: palette.placeholderText
                }
            }

            // One Tab stop: the arrows move the ring, Space or Enter walks into a folder, the
            // Menu key opens the entry's menu at its row.
            ZelkorListView {
                id: list
                objectName: "entryList"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                visible: !explorer.scanning && count > 0
                clip: true
                spacing: 2
                model: explorer
                // Rows scrolled out are filled anew for the rows scrolled in. A reset (a new
                // listing or order) still builds the visible rows again, which is why a row
                // holds no menu of its own.
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ZelkorScrollBar { policy: ScrollBar.AsNeeded }
                onActivated: (index) => { if (currentItem.isDirectory) explorer.open(index) }
                onMenuRequested: (index, row) => screen.openEntryMenu(index, row.isDirectory, row, null)

                delegate: DiskExplorerRow {
                    id: rowItem
                    width: list.width
                    accentColor: screen.accentColor(accent)
                    onOpenRequested: explorer.open(index)
                    onMenuRequested: (at) => screen.openEntryMenu(index, isDirectory, rowItem, at)
                }
            }
        }
    }

    // The context menu of whichever row asked for it.
    ZelkorMenu {
        id: entryMenu
        property int row: -1
        property bool rowIsDirectory: false
        ZelkorMenuItem {
            visible: entryMenu.rowIsDirectory
            height: visible ? implicitHeight : 0
            text: qsTr("Open")
            onTriggered: explorer.open(entryMenu.row)
        }
        ZelkorMenuItem {
            text: qsTr("Show in File Manager")
            onTriggered: explorer.reveal(entryMenu.row)
        }
        ZelkorMenuSeparator {}
        ZelkorMenuItem {
            text: qsTr("Move to Trash")
            palette.text: AppPalette.red
            palette.windowText: AppPalette.red
            onTriggered: {
                explorer.requestTrash(entryMenu.row)
                screen.showDeleteConfirm = true
            }
        }
    }

    Popup {
        id: confirm
        anchors.centerIn: parent
        modal: true
        // A dialog holds the keyboard while open, so Escape reaches it.
        focus: true
        // Its first button takes the keyboard when it opens.
        onOpened: DesignStyle.focusFirstWithin(contentItem)
        visible: screen.showDeleteConfirm
        width: Math.max(280, Math.min(screen.width - 40, 440))
        padding: 20
        onClosed: screen.showDeleteConfirm = false

        contentItem: Column {
            // Tab and Shift+Tab go round the dialog's own controls.
            Keys.onTabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(confirm.contentItem, true)
            Keys.onBacktabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(confirm.contentItem, false)
            spacing: 14
            Text {
                textFormat: Text.PlainText
                width: confirm.availableWidth
                text: qsTr("Move to Trash?")
                wrapMode: Text.Wrap
                font.pixelSize: 15
                font.bold: true
                color: palette.windowText
            }
            Text {
                width: confirm.availableWidth
                // What would happen, unless it cannot: then only why it stays.
                visible: explorer.pendingMessage.length > 0 && explorer.pendingRefusal.length === 0
                text: explorer.pendingMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: palette.windowText
            }
            Text {
                width: confirm.availableWidth
                visible: explorer.pendingRefusal.length > 0
                text: explorer.pendingRefusal
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: DesignStyle.readableOnWindow(AppPalette.red)
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                ZelkorButton {
                    text: qsTr("Cancel")
                    onClicked: confirm.close()
                }
                ZelkorButton {
                    text: qsTr("Move to Trash")
                    enabled: explorer.pendingReady
                    destructive: true
                    onClicked: {
                        screen.showDeleteConfirm = false
                        explorer.confirmTrash()
                    }
                }
            }
        }
    }
}
