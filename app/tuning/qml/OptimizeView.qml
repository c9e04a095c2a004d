import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The one-click maintenance screen: the run button, the risks that hold now, the task
// catalogue with what the planner would do for each task, and the last run's outcome.
// Probing and running happen off the GUI thread in the model.
Item {
    id: screen

    // The model is exposed so that tests and screenshots can drive the screen.
    readonly property alias model: maintenance

    OptimizeModel {
        id: maintenance

        onConfirmationPendingChanged: {
            if (confirmationPending)
                trashDialog.open()
            else
                trashDialog.close()
        }
    }

    Component.onCompleted: maintenance.refresh()
    onVisibleChanged: if (visible) maintenance.refresh()

    function toneColor(tone) {
        if (tone === "pink")
            return AppPalette.pink
        if (tone === "red")
            return AppPalette.red
        return palette.windowText
    }

    // A Material Icons glyph by ligature, for the few marks the symbol table lacks.
    component Glyph: Text {
        property string icon
        property real size: 15

        text: icon
        font.family: "Material Icons"
        font.pixelSize: size
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }

    // A dialog button: bordered, or filled with the tint (prominent).
    component DialogButton: ZelkorButton {
        tint: AppPalette.pink
        font.pixelSize: 13
        leftPadding: 14
        rightPadding: 14
    }

    component SectionTitle: Text {
        Layout.leftMargin: 28
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        color: DesignStyle.secondary
    }

    component Caption: Text {
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: DesignStyle.secondary
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    ZelkorScrollView {
        id: scroller

        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 8

            Item {
                Layout.preferredHeight: 10
            }

            SectionTitle {
                text: qsTr("一键安全维护")
            }

            ZelkorCard {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24

                RowLayout {
                    anchors.fill: parent
                    spacing: 12

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 2

                        Text {
                            Layout.fillWidth: true
                            text: qsTr("系统底层维护队列")
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: palette.windowText
                        }
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("%n 项安全维护策略：重建 Spotlight 索引、刷新 DNS 缓存、清理废弃系统日志等。", "",
                                       maintenance.taskCount)
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: DesignStyle.secondary
                            wrapMode: Text.Wrap
                        }
                    }

                    ZelkorButton {
                        id: runButton

                        Layout.alignment: Qt.AlignVCenter
                        enabled: !maintenance.running
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 6
                        bottomPadding: 6
                        Accessible.name: qsTr("执行安全维护")
                        onClicked: maintenance.start()

                        contentItem: Item {
                            implicitWidth: Math.max(label.implicitWidth, 96)
                            implicitHeight: label.implicitHeight

                            RowLayout {
                                id: label

                                anchors.centerIn: parent
                                spacing: 5
                                visible: !maintenance.running

                                Glyph {
                                    icon: "play_arrow"
                                    size: 14
                                    color: "white"
                                }
                                Text {
                                    text: qsTr("执行安全维护")
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                    color: "white"
                                }
                            }

                            // A small spinner drawn in the button's own white.
                            Glyph {
                                anchors.centerIn: parent
                                visible: maintenance.running
                                icon: "autorenew"
                                size: 16
                                color: "white"

                                RotationAnimation on rotation {
                                    running: maintenance.running && visible
                                    from: 0
                                    to: 360
                                    duration: 1000
                                    loops: Animation.Infinite
                                }
                            }
                        }

                        background: Rectangle {
                            radius: 7
                            // Deepened under its white title, darker still while pressed.
                            color: runButton.down ? Qt.darker(DesignStyle.filled(AppPalette.pink), 1.15) : DesignStyle.filled(AppPalette.pink)
                            opacity: runButton.enabled ? 1 : 0.55

                            FocusRing {
                                control: runButton
                                radiusOfControl: 7
                            }
                        }
                    }
                }
            }

            SectionTitle {
                Layout.topMargin: 10
                text: qsTr("实时环境状态防护 (Live-State Guards)")
            }

            ZelkorCard {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                topPadding: 12
                bottomPadding: 12

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 6

                    Text {
                        objectName: "environmentChecking"
                        visible: !maintenance.environmentKnown
                        text: qsTr("正在检查当前环境…")
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: DesignStyle.secondary
                    }

                    RowLayout {
                        objectName: "environmentSafe"
                        visible: maintenance.environmentKnown && maintenance.guards.length === 0
                        spacing: 6

                        Glyph {
                            icon: "verified_user"
                            size: 13
                            color: DesignStyle.symbolOnWindow(AppPalette.green)
                        }
                        Text {
                            text: qsTr("当前环境安全，所有前置检查均已通过")
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: DesignStyle.readableOnWindow(AppPalette.green)
                        }
                    }

                    Repeater {
                        model: maintenance.guards

                        RowLayout {
                            id: guardLine

                            required property var modelData

                            spacing: 6

                            SymbolIcon {
                                name: "exclamationmark.triangle"
                                size: 13
                                color: DesignStyle.symbolOnWindow(AppPalette.red)
                            }
                            Text {
                                text: guardLine.modelData.text
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: DesignStyle.readableOnWindow(AppPalette.red)
                            }
                        }
                    }
                }
            }

            SectionTitle {
                Layout.topMargin: 10
                text: qsTr("维护任务清单 (%1 项)").arg(maintenance.taskCount)
            }

            ZelkorCard {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                topPadding: 8
                bottomPadding: 8

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 0

                    Repeater {
                        model: maintenance.taskRows

                        RowLayout {
                            id: taskRow

                            required property var modelData
                            required property int index

                            Layout.fillWidth: true
                            Layout.topMargin: 3
                            Layout.bottomMargin: 3
                            spacing: 10

                            Glyph {
                                Layout.preferredWidth: 18
                                Layout.alignment: Qt.AlignVCenter
                                icon: taskRow.modelData.icon
                                size: 16
                                color: taskRow.modelData.tone === "secondary" ? DesignStyle.secondary
                                       : DesignStyle.symbolOnWindow(screen.toneColor(taskRow.modelData.tone))
                            }

                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignVCenter
                                spacing: 2

                                Text {
                                    Layout.fillWidth: true
                                    text: taskRow.modelData.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    color: palette.windowText
                                    elide: Text.ElideRight
                                }
                                Caption {
                                    Layout.fillWidth: true
                                    text: taskRow.modelData.detail
                                }
                                Caption {
                                    Layout.fillWidth: true
                                    visible: taskRow.modelData.reason.length > 0
                                    text: taskRow.modelData.reason
                                    font.italic: true
                                }
                            }

                            Text {
                                Layout.alignment: Qt.AlignVCenter
                                text: taskRow.modelData.stateText
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                font.weight: Font.Medium
                                color: taskRow.modelData.tone === "secondary" ? DesignStyle.secondary : DesignStyle.readableOnWindow(screen.toneColor(taskRow.modelData.tone))
                            }
                        }
                    }
                }
            }

            SectionTitle {
                Layout.topMargin: 10
                visible: maintenance.resultRows.length > 0
                text: qsTr("最近一次执行记录")
            }

            ZelkorCard {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                topPadding: 8
                bottomPadding: 8
                visible: maintenance.resultRows.length > 0

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 0

                    Repeater {
                        model: maintenance.resultRows

                        RowLayout {
                            id: resultRow

                            required property var modelData

                            Layout.fillWidth: true
                            Layout.topMargin: 3
                            Layout.bottomMargin: 3
                            spacing: 8

                            Glyph {
                                Layout.preferredWidth: 18
                                icon: resultRow.modelData.succeeded ? "check_circle" : "remove_circle_outline"
                                size: 15
                                color: resultRow.modelData.succeeded ? DesignStyle.symbolOnWindow(AppPalette.green)
                                                                     : DesignStyle.secondary
                            }
                            Text {
                                text: resultRow.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: palette.windowText
                            }
                            Caption {
                                Layout.fillWidth: true
                                text: resultRow.modelData.note
                            }
                            Caption {
                                text: resultRow.modelData.stateText
                            }
                        }
                    }
                }
            }

            Item {
                Layout.preferredHeight: 18
            }
        }
    }

    // Asked before a run that would move files to the Trash: what goes, per task.
    // Closing it any other way than confirming drops the run.
    Popup {
        id: trashDialog

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(560, screen.width - 48)
        modal: true
        // A dialog holds the keyboard while open, so Escape reaches it.
        focus: true
        // Its first button takes the keyboard when it opens.
        onOpened: DesignStyle.focusFirstWithin(contentItem)
        padding: 20
        closePolicy: Popup.CloseOnEscape

        Overlay.modal: Rectangle {
            color: Qt.rgba(0, 0, 0, 0.18)
        }

        background: Rectangle {
            radius: 12
            color: palette.window
            border.width: 1
            border.color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(0, 0, 0, 0.12)
        }

        onClosed: if (maintenance.confirmationPending) maintenance.cancelTrash()

        contentItem: ColumnLayout {
            // Tab and Shift+Tab go round the dialog's own controls.
            Keys.onTabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(trashDialog.contentItem, true)
            Keys.onBacktabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(trashDialog.contentItem, false)
            spacing: 10

            Text {
                Layout.fillWidth: true
                text: qsTr("确认移到回收站")
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Bold
                color: palette.windowText
                Accessible.role: Accessible.Heading
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("执行维护会把以下项目移到回收站，可随时从回收站恢复：")
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: palette.windowText
                wrapMode: Text.Wrap
            }

            ZelkorScrollView {
                id: pathScroller

                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(pathList.implicitHeight, 220)
                contentWidth: availableWidth
                clip: true

                ColumnLayout {
                    id: pathList

                    width: pathScroller.availableWidth
                    spacing: 4

                    Repeater {
                        model: maintenance.trashItems

                        ColumnLayout {
                            id: trashGroup

                            required property var modelData

                            Layout.fillWidth: true
                            spacing: 2

                            Text {
                                text: trashGroup.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                color: palette.windowText
                            }
                            Repeater {
                                model: trashGroup.modelData.paths

                                Caption {
                                    required property string modelData

                                    Layout.fillWidth: true
                                    Layout.leftMargin: 10
                                    text: modelData
                                    elide: Text.ElideMiddle
                                }
                            }
                        }
                    }
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 4
                spacing: 8

                DialogButton {
                    text: qsTr("取消")
                    onClicked: trashDialog.close()
                }
                DialogButton {
                    prominent: true
                    text: qsTr("移到回收站并执行")
                    onClicked: maintenance.confirmTrash()
                }
            }
        }
    }
}
