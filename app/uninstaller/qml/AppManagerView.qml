import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The uninstaller: installed apps on the left (search, category, sort), the chosen
// app's detail pane or the start page on the right, and the uninstall confirmation
// and result.
Item {
    id: screen

    property alias model: manager
    property bool showConfirm: false
    property bool showResult: false
    readonly property var v: manager.view

    implicitWidth: 900
    implicitHeight: 620
    clip: true

    AppManagerScreenModel {
        id: manager
        onUninstallFinished: screen.showResult = true
    }

    Component.onCompleted: manager.appear()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The list column
        ColumnLayout {
            Layout.preferredWidth: 340
            Layout.maximumWidth: 340
            Layout.fillHeight: true
            spacing: 0

            StorageStaleBanner {
                Layout.fillWidth: true
                lastScan: screen.v.lastScan
                isDirty: screen.v.dirty === true
                onRescan: manager.refreshApps()
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: headerColumn.implicitHeight + 20
                color: palette.window

                ColumnLayout {
                    id: headerColumn
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 8

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        ZelkorTextField {
                            id: searchField
                            search: true
                            Layout.fillWidth: true
                            implicitHeight: 28
                            font.pixelSize: 12
                            placeholderText: qsTr("搜索应用名称或 Bundle ID...")
                            text: manager.searchQuery
                            onTextEdited: manager.searchQuery = text
                        }
                        ZelkorToolButton {
                            implicitWidth: 26
                            implicitHeight: 26
                            symbol: "arrow.up.arrow.down"
                            symbolSize: 12
                            Accessible.name: qsTr("排序方式")
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("排序方式")
                            // Under the button, also when Space or Enter pressed it.
                            onClicked: sortMenu.popup(sortMenu.parent, 0, sortMenu.parent.height)
                            ZelkorMenu {
                                id: sortMenu
                                Repeater {
                                    model: manager.sortTitles
                                    PlainMenuItem {
                                        required property string modelData
                                        required property int index
                                        text: modelData
                                        checkable: true
                                        checked: manager.sortOption === index
                                        onTriggered: manager.sortOption = index
                                    }
                                }
                            }
                        }
                        ZelkorToolButton {
                            implicitWidth: 26
                            implicitHeight: 26
                            symbol: "arrow.clockwise"
                            symbolSize: 12
                            Accessible.name: qsTr("刷新已安装应用列表")
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("刷新已安装应用列表")
                            onClicked: manager.refreshApps()
                        }
                    }
                    SegmentedPicker {
                        Layout.alignment: Qt.AlignLeft
                        options: manager.filterTitles
                        currentIndex: manager.filterCategory
                        onActivated: (index) => manager.filterCategory = index
                    }
                }
            }

            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: palette.mid; opacity: 0.4 }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    anchors.centerIn: parent
                    visible: screen.v.loading === true
                    spacing: 12
                    ZelkorBusyIndicator { Layout.alignment: Qt.AlignHCenter; running: visible }
                    Text {
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignHCenter
                        text: qsTr("正在检索已安装应用...")
                        font.pixelSize: 12
                        color: palette.placeholderText
                    }
                }

                ColumnLayout {
                    anchors.centerIn: parent
                    visible: screen.v.loading !== true && screen.v.hasApps !== true
                    spacing: 10
                    SymbolIcon {
                        Layout.alignment: Qt.AlignHCenter
                        name: "questionmark.app.dashed"
                        size: 32
                        color: DesignStyle.tertiary
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignHCenter
                        text: screen.v.emptyText || ""
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: palette.placeholderText
                    }
                    ZelkorButton {
                        Layout.alignment: Qt.AlignHCenter
                        visible: screen.v.showClearSearch === true
                        text: qsTr("清除搜索")
                        onClicked: manager.searchQuery = ""
                    }
                }

                // One Tab stop: the arrows move the ring, Space or Enter shows that app, the
                // Menu key opens its menu at the row.
                ZelkorListView {
                    id: appList
                    objectName: "appList"
                    anchors.fill: parent
                    visible: screen.v.loading !== true && screen.v.hasApps === true
                    clip: true
                    model: manager.apps
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ZelkorScrollBar {}
                    onActivated: (index) => currentItem.select()
                    onMenuRequested: (index, row) => row.openMenu()
                    // The ring starts on the app shown when the keyboard arrives.
                    onActiveFocusChanged: if (activeFocus && manager.selectedAppKey !== "") {
                        for (let i = 0; i < count; ++i) {
                            const row = itemAtIndex(i)
                            if (row && row.selected) { currentIndex = i; break }
                        }
                    }

                    delegate: Rectangle {
                        id: appRow
                        required property string appKey
                        required property string bundleID
                        required property string bundleIDText
                        required property string name
                        required property string versionText
                        required property string kindText
                        required property string archLabel
                        required property string archColor
                        required property string archFill
                        required property bool isProtected
                        required property string sizeText
                        required property bool sizeKnown
                        required property string iconSource
                        readonly property bool selected: manager.selectedAppKey === appKey

                        width: appList.width
                        implicitHeight: 54
                        radius: 6
                        color: selected ? Qt.rgba(AppPalette.pink.r, AppPalette.pink.g, AppPalette.pink.b, 0.16) : "transparent"

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 10
                            anchors.rightMargin: 10
                            spacing: 10

                            AppGlyph { source: appRow.iconSource; size: 30 }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                RowLayout {
                                    spacing: 4
                                    Text {
                                        Layout.maximumWidth: appList.width - 160
                                        text: appRow.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pixelSize: 13
                                        font.weight: Font.DemiBold
                                        color: palette.windowText
                                    }
                                    SymbolIcon {
                                        visible: appRow.isProtected
                                        name: "lock.fill"
                                        size: 9
                                        color: palette.placeholderText
                                        ToolTip.visible: lockHover.hovered
                                        ToolTip.text: qsTr("macOS 系统保护组件")
                                        HoverHandler { id: lockHover }
                                    }
                                }
                                RowLayout {
                                    spacing: 5
                                    // A packaged application's version and package name can be long:
                                    // they give way before the size column does.
                                    Text {
                                        Layout.maximumWidth: (appList.width - 160) / 2
                                        text: appRow.versionText
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pixelSize: 10
                                        color: palette.placeholderText
                                    }
                                    Text {
                                        Layout.maximumWidth: (appList.width - 160) / 3
                                        text: appRow.kindText
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pixelSize: 10
                                        color: palette.placeholderText
                                    }
                                    Rectangle {
                                        // No badge where the app's files tell no architecture.
                                        visible: appRow.archLabel.length > 0
                                        implicitWidth: arch.implicitWidth + 8
                                        implicitHeight: arch.implicitHeight + 2
                                        radius: height / 2
                                        color: appRow.archFill
                                        Text {
                                            textFormat: Text.PlainText
                                            id: arch
                                            anchors.centerIn: parent
                                            text: appRow.archLabel
                                            font.pixelSize: 9
                                            font.weight: Font.Medium
                                            color: DesignStyle.readableOnWindow(appRow.archColor)
                                        }
                                    }
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: appRow.bundleIDText
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.family: "monospace"
                                    font.pixelSize: 10
                                    color: DesignStyle.dimmed
                                }
                            }
                            Text {
                                text: appRow.sizeText
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: appRow.sizeKnown ? palette.windowText : palette.placeholderText
                            }
                        }

                        function select() { manager.selectedAppKey = appRow.appKey }
                        function openMenu() { appMenu.popupAt(appRow) }

                        TapHandler { onTapped: appRow.select() }
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: appMenu.popup()
                        }
                        ZelkorMenu {
                            id: appMenu
                            PlainMenuItem { text: screen.v.revealMenuText || ""; onTriggered: manager.revealApp(appRow.appKey) }
                            ZelkorMenuItem { text: qsTr("拷贝 Bundle ID"); onTriggered: manager.copyBundleID(appRow.appKey) }
                            ZelkorMenuItem { text: qsTr("拷贝安装路径"); onTriggered: manager.copyInstallPath(appRow.appKey) }
                            ZelkorMenuSeparator { visible: !appRow.isProtected }
                            ZelkorMenuItem {
                                visible: !appRow.isProtected
                                height: visible ? implicitHeight : 0
                                text: qsTr("卸载应用...")
                                onTriggered: {
                                    manager.requestUninstall(appRow.appKey)
                                    manager.openConfirmation()
                                    screen.showConfirm = true
                                }
                            }
                        }
                    }
                }
            }

            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: palette.mid; opacity: 0.4 }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 28
                color: palette.window
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 8
                    Text {
                        text: screen.v.countText || ""
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        color: palette.placeholderText
                    }
                    ZelkorBusyIndicator {
                        visible: screen.v.sizing === true
                        running: visible
                        implicitWidth: 14
                        implicitHeight: 14
                        ToolTip.visible: sizingHover.hovered
                        ToolTip.text: qsTr("正在后台分析应用磁盘体积...")
                        HoverHandler { id: sizingHover }
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        text: screen.v.totalText || ""
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        color: palette.placeholderText
                    }
                }
            }
        }

        Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: palette.mid; opacity: 0.4 }

        // The detail area
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppDetailPane {
                anchors.fill: parent
                visible: screen.v.hasSelection === true
                manager: manager
                onUninstallRequested: {
                    manager.openConfirmation()
                    screen.showConfirm = true
                }
            }

            ZelkorScrollView {
                anchors.fill: parent
                visible: screen.v.hasSelection !== true
                contentWidth: availableWidth
                AppStartPage {
                    width: parent.width
                    manager: manager
                }
            }
        }
    }

    ConfirmPopup {
        anchors.centerIn: parent
        visible: screen.showConfirm
        width: Math.max(280, Math.min(screen.width - 40, 460))
        title: screen.v.confirmTitle || ""
        message: screen.v.confirmMessage || ""
        confirmText: screen.v.confirmActionText || ""
        confirmEnabled: screen.v.confirmReady === true
        onClosed: {
            screen.showConfirm = false
            manager.closeConfirmation()
        }
        onConfirmed: {
            screen.showConfirm = false
            manager.performUninstall()
        }
    }

    ConfirmPopup {
        anchors.centerIn: parent
        visible: screen.showResult
        width: Math.max(280, Math.min(screen.width - 40, 460))
        title: qsTr("卸载结果")
        message: manager.resultText
        cancelText: ""
        destructive: false
        confirmText: qsTr("好")
        onClosed: screen.showResult = false
        onConfirmed: screen.showResult = false
    }
}
