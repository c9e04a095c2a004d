import QtQuick
import QtQuick.Layouts
import ZelkorPro

// Walks the user through installing the privileged daemon and reports its state: a
// header with the state badge, the next step for the state (install, the approval
// guide, the running note or reinstall) and, below, the last problem. It keeps no
// state of its own; everything follows `helper`.
ColumnLayout {
    id: card

    // The application's helper client unless the owner hands in another one.
    property QtObject helper: HelperClient

    readonly property alias model: look

    function toneColor(tone) {
        return tone === "secondary" ? DesignStyle.secondary : AppPalette[tone]
    }

    readonly property color iconColor: toneColor(look.iconTone)

    spacing: 14

    HelperOnboardingModel {
        id: look
        helper: card.helper
    }

    // Anchored rather than laid out: a wrapping text inside nested layouts can keep the
    // height it had at the first, zero-width pass.
    Item {
        Layout.fillWidth: true
        Layout.topMargin: 4
        implicitHeight: Math.max(chip.height, headerTexts.implicitHeight, badge.implicitHeight)

        Rectangle {
            id: chip
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            radius: 8
            color: DesignStyle.withOpacity(card.iconColor, 0.12)

            SymbolIcon {
                anchors.centerIn: parent
                name: "lock.shield.fill"
                size: DesignStyle.title3 * DesignStyle.symbolScale
                color: DesignStyle.symbolOnWindow(card.iconColor)
            }
        }

        Column {
            id: headerTexts
            anchors.left: chip.right
            anchors.leftMargin: 10
            anchors.right: badge.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                width: parent.width
                text: qsTr("特权工具守护")
                textFormat: Text.PlainText
                font.pixelSize: DesignStyle.headline
                font.weight: Font.DemiBold
                color: DesignStyle.primary
            }
            Text {
                width: parent.width
                text: qsTr("风扇转速、电池养护等底层调度需要一个以 root 身份运行的系统守护进程。")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: DesignStyle.caption
                color: DesignStyle.secondary
            }
        }

        StatusBadge {
            id: badge
            objectName: "stateBadge"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: look.badgeText
            color: card.toneColor(look.badgeTone)
        }
    }

    // Install (not registered, failed) and reinstall (an older daemon).
    ColumnLayout {
        visible: look.body === "install" || look.body === "reinstall"
        Layout.fillWidth: true
        Layout.fillHeight: false
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: look.body === "reinstall"
                  ? qsTr("检测到已安装的守护进程版本较旧。重新安装以应用修复后的版本。")
                  : qsTr("安装时系统会弹出一次管理员密码请求。首次安装后可能还需要重新登录一次——这是正常步骤，按下方指引完成即可。")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: DesignStyle.subheadline + 1
            color: DesignStyle.secondary
        }

        TuningButton {
            objectName: "installButton"
            Layout.fillWidth: true
            prominent: true
            large: true
            running: card.helper ? card.helper.busy : false
            symbol: look.body === "reinstall" ? "arrow.triangle.2.circlepath" : "arrow.down.circle.fill"
            text: look.body === "reinstall" ? qsTr("更新特权助手") : qsTr("安装特权助手")
            onClicked: card.helper.install()
        }
    }

    // The approval guide: the daemon is enabled but this account cannot reach it yet.
    ColumnLayout {
        visible: look.body === "approval"
        Layout.fillWidth: true
        Layout.fillHeight: false
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: qsTr("就差最后一步 — 请让当前账户获得访问 Zelkor Pro 特权助手的权限：")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: DesignStyle.subheadline + 1
            color: DesignStyle.secondary
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: steps.implicitHeight + 24
            radius: 10
            color: DesignStyle.withOpacity(AppPalette.yellow, 0.08)
            border.width: 1
            border.color: DesignStyle.withOpacity(AppPalette.yellow, 0.25)

            ColumnLayout {
                id: steps
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8

                Repeater {
                    model: [
                        qsTr("点击下方按钮，查看当前账户还缺少哪项授权"),
                        qsTr("按说明完成（通常是注销并重新登录，让 zelkor-pro 用户组生效）"),
                        qsTr("返回本页面，状态会自动变为“已启用”")
                    ]

                    RowLayout {
                        id: step

                        required property int index
                        required property string modelData

                        Layout.fillWidth: true
                        spacing: 10

                        Rectangle {
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                            Layout.alignment: Qt.AlignTop
                            radius: 9
                            // Deepened under its white step number.
                            color: DesignStyle.filled(AppPalette.yellow)

                            Text {
                                anchors.centerIn: parent
                                text: step.index + 1
                                textFormat: Text.PlainText
                                font.pixelSize: DesignStyle.caption
                                font.bold: true
                                color: "white"
                            }
                        }

                        Text {
                            Layout.fillWidth: true
                            text: step.modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: DesignStyle.subheadline + 1
                            color: DesignStyle.primary
                        }
                    }
                }
            }
        }

        RowLayout {
            spacing: 10

            TuningButton {
                objectName: "approvalHelpButton"
                prominent: true
                large: true
                symbol: "gearshape.fill"
                text: qsTr("查看需要的授权")
                onClicked: card.helper.openLoginItemsSettings()
            }

            TuningButton {
                objectName: "recheckButton"
                large: true
                symbol: "arrow.clockwise"
                text: qsTr("我已批准，重新检查")
                onClicked: card.helper.refreshState()
            }
        }

        Text {
            objectName: "approvalNote"
            visible: text.length > 0
            Layout.fillWidth: true
            text: card.helper ? card.helper.approvalNote : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: DesignStyle.subheadline + 1
            color: DesignStyle.primary
        }
    }

    // The running note (what the daemon's last reply says), with the way back out.
    Item {
        visible: look.body === "running"
        Layout.fillWidth: true
        implicitHeight: Math.max(runningText.implicitHeight, removeButton.implicitHeight)

        SymbolIcon {
            id: seal
            objectName: "runningSeal"
            readonly property string answer: card.helper ? card.helper.daemonAnswer : "none"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            // A seal only for a daemon that answered.
            name: answer === "answering" ? "checkmark.seal.fill"
                                         : answer === "silent" ? "exclamationmark.triangle.fill" : "arrow.clockwise"
            size: DesignStyle.body * DesignStyle.symbolScale
            color: DesignStyle.symbolOnWindow(card.iconColor)
        }

        Text {
            id: runningText
            objectName: "runningNote"
            anchors.left: seal.right
            anchors.leftMargin: 8
            anchors.right: removeButton.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: look.runningNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: DesignStyle.subheadline + 1
            color: DesignStyle.secondary
        }

        TuningButton {
            id: removeButton
            objectName: "removeButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            destructive: true
            running: card.helper ? card.helper.busy : false
            symbol: "trash"
            text: qsTr("移除特权助手")
            onClicked: card.helper.uninstall()
        }
    }

    // The last problem; hidden, not cleared, while approval is pending.
    Rectangle {
        objectName: "problemBox"
        visible: look.showsProblem
        Layout.fillWidth: true
        implicitHeight: problem.implicitHeight + 20
        radius: 10
        color: DesignStyle.withOpacity(AppPalette.red, 0.08)

        RowLayout {
            id: problem
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8

            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                name: "exclamationmark.triangle.fill"
                size: DesignStyle.caption * DesignStyle.symbolScale
                color: DesignStyle.symbolOnWindow(AppPalette.red)
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    text: qsTr("安装遇到问题")
                    textFormat: Text.PlainText
                    font.pixelSize: DesignStyle.caption
                    font.weight: Font.DemiBold
                    color: DesignStyle.primary
                }
                Text {
                    objectName: "problemText"
                    Layout.fillWidth: true
                    text: card.helper ? card.helper.lastError : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: DesignStyle.caption
                    color: DesignStyle.secondary
                }
            }
        }
    }
}
