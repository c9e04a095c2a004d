import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The sidebar of the main workspace: the six domains in their titled sections, bound to
// the navigation model's selected domain, and the daemon status line at the foot.
Rectangle {
    id: sidebar

    property var appModel: ProAppModel

    color: AppPalette.dark ? Qt.lighter(palette.window, 1.15) : Qt.darker(palette.window, 1.03)
    focus: true
    // One Tab stop; the selected row shows the ring while the keyboard, not a click,
    // brought the focus here (the window starts with the focus here too, quietly).
    activeFocusOnTab: true
    property bool quietFocus: true
    onActiveFocusChanged: if (!activeFocus) quietFocus = false

    Accessible.role: Accessible.List
    Accessible.name: qsTr("边栏")

    // Arrow keys move the selection, as in a sidebar list; it never becomes empty.
    Keys.onUpPressed: {
        sidebar.quietFocus = false
        sidebar.appModel.selectedDomain = Math.max(0, sidebar.appModel.selectedDomain - 1)
    }
    Keys.onDownPressed: {
        sidebar.quietFocus = false
        sidebar.appModel.selectedDomain = Math.min(ProDomain.Settings, sidebar.appModel.selectedDomain + 1)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Flickable {
            id: rows

            // The selected row, whichever way it was chosen (the arrows, a click, a screen
            // asking for another domain), stays fully in sight when the rows do not all fit:
            // larger text, a lower window.
            property Item selectedRow
            readonly property KeyboardReveal reveal: KeyboardReveal { flickable: rows }
            function showSelected() {
                if (selectedRow) reveal.show(selectedRow)
            }
            onSelectedRowChanged: Qt.callLater(showSelected)
            onHeightChanged: Qt.callLater(showSelected)
            onContentHeightChanged: Qt.callLater(showSelected)

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: sections.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ZelkorScrollBar {}

            Column {
                id: sections
                width: parent.width
                topPadding: 14
                bottomPadding: 8
                spacing: 10

                Repeater {
                    model: WorkspaceCatalog.sections()

                    Column {
                        id: section

                        required property var modelData

                        width: sections.width
                        spacing: 2

                        Text {
                            leftPadding: 20
                            bottomPadding: 2
                            text: section.modelData.title
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: DesignStyle.secondary
                            Accessible.role: Accessible.Heading
                        }

                        Repeater {
                            model: section.modelData.domains

                            WorkspaceSidebarRow {
                                required property int modelData

                                x: 10
                                width: section.width - 20
                                domain: modelData
                                selected: sidebar.appModel.selectedDomain === modelData
                                onSelectedChanged: if (selected) rows.selectedRow = this
                                Component.onCompleted: if (selected) rows.selectedRow = this
                                keyboardFocus: selected && sidebar.activeFocus && !sidebar.quietFocus
                                onClicked: {
                                    sidebar.appModel.selectedDomain = modelData
                                    sidebar.quietFocus = true
                                    sidebar.forceActiveFocus()
                                }
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 6

            Rectangle {
                implicitWidth: 7
                implicitHeight: 7
                radius: 3.5
                color: HelperStatus.running ? AppPalette.success : (AppPalette.dark ? "#8e8e93" : "#aeaeb2")
            }

            Text {
                text: HelperStatus.footText
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: DesignStyle.secondary
            }

            Item { Layout.fillWidth: true }

            // Without a tray host the panel has no icon to open from: it opens here.
            ZelkorToolButton {
                visible: TrayPanel.available && !TrayPanel.iconShown
                implicitWidth: 24
                implicitHeight: 24
                padding: 2
                symbol: "gauge.with.dots.needle.67percent"
                symbolSize: 14
                symbolColor: AppPalette.pink
                Accessible.name: qsTr("显示面板")
                onClicked: TrayPanel.show()
                ToolTip.visible: hovered
                ToolTip.text: qsTr("显示面板")
            }
        }
    }
}
