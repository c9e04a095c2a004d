import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The system tweaks screen: a summary of how many tweaks read in effect and the undo-all
// button (while the journal holds changes), then one card per category with a button per
// tweak. A row shows its setting as read from the system, with a line where the reading
// cannot say it all. Every action runs off the GUI thread in the model and ends in the
// result alert.
Item {
    id: screen

    // The model is exposed so that tests and screenshots can drive the screen.
    readonly property alias model: tweaks

    DebloatModel {
        id: tweaks
    }

    Component.onCompleted: tweaks.refresh()
    onVisibleChanged: if (visible) tweaks.refresh()

    // A small button in two looks: bordered, or filled with `tint` (the prominent style).
    component TweakButton: ZelkorButton {
        small: true
    }

    ZelkorScrollView {
        id: scroller

        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 18

            Item {
                Layout.preferredHeight: 2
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
                        spacing: 2

                        Text {
                            Layout.fillWidth: true
                            text: tweaks.summaryText
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: palette.windowText
                            wrapMode: Text.Wrap
                        }
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("关闭系统诊断上报、广告遥测与后台提示，所有修改均支持一键安全还原。")
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: DesignStyle.secondary
                            wrapMode: Text.Wrap
                        }
                    }

                    TweakButton {
                        visible: tweaks.changeCount > 0
                        destructive: true
                        enabled: !tweaks.busy
                        text: qsTr("一键撤销所有变更")
                        onClicked: tweaks.undoAll()
                    }
                }
            }

            Repeater {
                model: tweaks.categories

                ColumnLayout {
                    id: section

                    required property string modelData

                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    spacing: 6

                    Text {
                        Layout.leftMargin: 4
                        text: section.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: DesignStyle.secondary
                    }

                    ZelkorCard {
                        Layout.fillWidth: true
                        topPadding: 8
                        bottomPadding: 8

                        Column {
                            anchors.left: parent.left
                            anchors.right: parent.right

                            Repeater {
                                model: tweaks

                                Item {
                                    id: row

                                    required property int index
                                    required property string title
                                    required property string detail
                                    required property string category
                                    required property bool applied
                                    required property bool firstInSection
                                    required property string settingState
                                    required property bool undoable
                                    required property string stateNote
                                    // A setting that cannot be read offers only its undo, when
                                    // there is one; otherwise applying it says why it cannot.
                                    readonly property bool undoes: applied || (settingState === "unreadable" && undoable)

                                    visible: category === section.modelData
                                    width: parent.width
                                    implicitHeight: line.implicitHeight

                                    // A hairline above every row but the first of its card.
                                    Rectangle {
                                        visible: !row.firstInSection
                                        width: parent.width
                                        height: 1
                                        color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.08)
                                    }

                                    RowLayout {
                                        id: line

                                        anchors.left: parent.left
                                        anchors.right: parent.right
                                        spacing: 12

                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            Layout.topMargin: 3 + 6
                                            Layout.bottomMargin: 3 + 6
                                            spacing: 2

                                            Text {
                                                Layout.fillWidth: true
                                                text: row.title
                                                textFormat: Text.PlainText
                                                font.pixelSize: 13
                                                color: palette.windowText
                                                elide: Text.ElideRight
                                            }
                                            Text {
                                                Layout.fillWidth: true
                                                text: row.detail
                                                textFormat: Text.PlainText
                                                font.pixelSize: 11
                                                color: DesignStyle.secondary
                                                wrapMode: Text.Wrap
                                                maximumLineCount: 2
                                                elide: Text.ElideRight
                                            }
                                            Text {
                                                objectName: "stateNote"
                                                visible: text.length > 0
                                                Layout.fillWidth: true
                                                text: row.stateNote
                                                textFormat: Text.PlainText
                                                font.pixelSize: 11
                                                color: DesignStyle.secondary
                                                wrapMode: Text.Wrap
                                            }
                                        }

                                        TweakButton {
                                            enabled: !tweaks.busy
                                            prominent: row.applied
                                            tint: AppPalette.green
                                            text: row.applied ? qsTr("已启用") : row.undoes ? qsTr("撤销") : qsTr("精简")
                                            onClicked: row.undoes ? tweaks.undo(row.index) : tweaks.apply(row.index)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Item {
                Layout.preferredHeight: 6
            }
        }
    }

    // The result alert: title, the message verbatim and one button that closes it.
    Popup {
        id: resultAlert

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(340, screen.width - 48)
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

        onClosed: tweaks.showResult = false

        contentItem: ColumnLayout {
            // Tab and Shift+Tab go round the dialog's own controls.
            Keys.onTabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(resultAlert.contentItem, true)
            Keys.onBacktabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(resultAlert.contentItem, false)
            spacing: 10

            Text {
                Layout.fillWidth: true
                text: qsTr("精简调优结果")
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Bold
                color: palette.windowText
                Accessible.role: Accessible.Heading
            }
            Text {
                Layout.fillWidth: true
                text: tweaks.resultText
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: palette.windowText
                wrapMode: Text.Wrap
            }
            TweakButton {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 4
                Layout.preferredWidth: 72
                prominent: true
                tint: AppPalette.accent
                font.pixelSize: 13
                topPadding: 4
                bottomPadding: 4
                text: qsTr("好的")
                onClicked: resultAlert.close()
            }
        }

        Connections {
            target: tweaks

            function onShowResultChanged() {
                if (tweaks.showResult)
                    resultAlert.open();
                else
                    resultAlert.close();
            }
        }
    }
}
