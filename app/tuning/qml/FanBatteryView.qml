import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The fan and battery screen: the helper's onboarding card, and while the daemon is
// enabled a mode per fan, the battery charge limit and the restore-all button. The
// pickers and the button follow the daemon's state as last read, never a choice assumed
// here; every change goes through the helper client.
Item {
    id: screen

    // The application's helper client unless the owner hands in another one.
    property QtObject helper: HelperClient
    // The screen's own sensor monitor and battery facts.
    property FanBatteryModel model: FanBatteryModel {}

    readonly property bool daemonEnabled: helper !== null && helper.installState === "enabled"
    // The modes and the limit are the daemon's as it last told them: while it has not
    // answered, no choice is shown as in effect.
    readonly property bool daemonAnswers: helper !== null && helper.daemonAnswer === "answering"

    Component.onCompleted: {
        model.start()
        helper.refreshState()
    }
    Component.onDestruction: model.stop()

    // Coming back to the application re-reads the daemon: it may have been approved,
    // removed or stopped meanwhile.
    Connections {
        target: Qt.application

        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive) screen.helper.refreshState()
        }
    }

    // One section of the grouped form: an optional header over a rounded box.
    component FormSection: ColumnLayout {
        id: section

        property string header
        default property alias rows: box.data

        Layout.fillWidth: true
        spacing: 6

        Text {
            visible: section.header.length > 0
            Layout.leftMargin: 12
            text: section.header
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: DesignStyle.secondary
            Accessible.role: Accessible.Heading
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: box.implicitHeight + 24
            radius: 10
            color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(1, 1, 1, 0.7)
            border.width: 1
            border.color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.07)

            ColumnLayout {
                id: box

                anchors.fill: parent
                anchors.margins: 12
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 12
            }
        }
    }

    ZelkorScrollView {
        id: scroller

        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            x: (scroller.availableWidth - width) / 2
            width: Math.min(scroller.availableWidth - 48, 760)
            spacing: 22

            Item {
                Layout.preferredHeight: 2
            }

            FormSection {
                HelperOnboardingCard {
                    objectName: "onboardingCard"
                    Layout.fillWidth: true
                    helper: screen.helper
                }
            }

            // A command the daemon carried out otherwise than asked (a safe default in
            // place of a setting it had lost, or a setting another program took over left
            // as it is): the user is told, since the fan or battery is not as expected.
            FormSection {
                objectName: "lostSettingsNote"
                visible: screen.helper !== null && screen.helper.lastNotice.length > 0

                Text {
                    objectName: "lostSettingsText"
                    Layout.fillWidth: true
                    text: screen.helper !== null ? screen.helper.lastNotice : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: DesignStyle.caption + 1
                    color: DesignStyle.secondary
                }
            }

            FormSection {
                objectName: "fanSection"
                visible: screen.daemonEnabled
                header: qsTr("SMC 风扇转速硬件调度")

                Text {
                    objectName: "fansReading"
                    visible: !screen.model.fansKnown
                    Layout.fillWidth: true
                    text: qsTr("正在读取风扇…")
                    textFormat: Text.PlainText
                    font.pixelSize: DesignStyle.caption + 1
                    color: DesignStyle.secondary
                }

                Text {
                    objectName: "noFanText"
                    visible: screen.model.fansKnown && !screen.model.hasFans
                    Layout.fillWidth: true
                    text: qsTr("当前 Mac 未检测到受控风扇（无风扇设计或传感器数据不可用）。")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: DesignStyle.caption + 1
                    color: DesignStyle.secondary
                }

                Repeater {
                    model: screen.model

                    ColumnLayout {
                        id: fanRow

                        required property int fanIndex
                        required property string title
                        required property string speed
                        required property var hardware
                        readonly property bool unsettled: screen.helper.unsettledFans.indexOf(fanRow.fanIndex) >= 0

                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        Layout.bottomMargin: 4
                        spacing: 8

                        RowLayout {
                            Layout.fillWidth: true

                            Text {
                                text: fanRow.title
                                textFormat: Text.PlainText
                                font.pixelSize: DesignStyle.body
                                font.weight: Font.Medium
                                color: DesignStyle.primary
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                            Text {
                                text: fanRow.speed
                                textFormat: Text.PlainText
                                font.pixelSize: DesignStyle.body
                                color: DesignStyle.secondary
                            }
                        }

                        SegmentedPicker {
                            objectName: "fanPicker" + fanRow.fanIndex
                            label: fanRow.title
                            options: screen.model.fanModeNames
                            // A fan out of reach runs in none of the modes.
                            currentIndex: fanRow.unsettled || !screen.daemonAnswers
                                          ? -1 : screen.model.modeIndex(screen.helper.fanModes, fanRow.fanIndex)
                            onActivated: choice => screen.helper.setFanMode(fanRow.fanIndex,
                                                                            screen.model.fanModeValues[choice],
                                                                            fanRow.hardware)
                        }

                        Text {
                            objectName: "fanUnsettled" + fanRow.fanIndex
                            visible: fanRow.unsettled
                            Layout.fillWidth: true
                            text: qsTr("此风扇目前无法控制：它既没有按所选模式运行，也没有交还系统。“恢复所有风扇与电池至系统托管”会再次尝试交还。")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: DesignStyle.caption + 1
                            color: DesignStyle.secondary
                        }
                    }
                }
            }

            FormSection {
                objectName: "batterySection"
                visible: screen.daemonEnabled
                header: qsTr("电池寿命与充放电养护 (Battery Care)")

                ColumnLayout {
                    objectName: "chargeLimit"
                    visible: screen.model.batteryKnown && screen.model.hasBattery
                    Layout.fillWidth: true
                    spacing: 6

                    Text {
                        text: qsTr("充电阈值上限")
                        textFormat: Text.PlainText
                        font.pixelSize: DesignStyle.body
                        color: DesignStyle.primary
                    }
                    Text {
                        Layout.fillWidth: true
                        text: qsTr("限制电池充电上限可显著减缓锂电池化学老化，延长电池循环寿命。")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: DesignStyle.caption + 1
                        color: DesignStyle.secondary
                    }
                    SegmentedPicker {
                        objectName: "carePicker"
                        Layout.topMargin: 4
                        label: qsTr("充电阈值")
                        options: screen.model.batteryCareNames
                        // No level is chosen while the batteries read different limits.
                        currentIndex: screen.helper.batteryCareMixed || !screen.daemonAnswers
                                      ? -1 : screen.model.careIndex(screen.helper.batteryCare)
                        onActivated: choice => screen.helper.setBatteryCare(screen.model.batteryCareValues[choice])
                    }
                    Repeater {
                        objectName: "batteryStates"
                        model: screen.helper.batteryStates
                        Text {
                            required property string modelData
                            required property int index
                            objectName: "batteryState" + index
                            Layout.fillWidth: true
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: DesignStyle.caption + 1
                            color: DesignStyle.secondary
                        }
                    }
                }

                RowLayout {
                    objectName: "noBatteryNote"
                    visible: screen.model.batteryKnown && !screen.model.hasBattery
                    Layout.fillWidth: true
                    spacing: 10

                    SymbolIcon {
                        Layout.alignment: Qt.AlignTop
                        name: "powerplug"
                        size: DesignStyle.body * DesignStyle.symbolScale
                        color: DesignStyle.secondary
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Text {
                            text: qsTr("此 Mac 没有内置电池")
                            textFormat: Text.PlainText
                            font.pixelSize: DesignStyle.body
                            font.weight: Font.Medium
                            color: DesignStyle.primary
                        }
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("台式机（Mac mini / Studio / Pro、iMac）由市电供电，充电阈值养护不适用。")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: DesignStyle.caption + 1
                            color: DesignStyle.secondary
                        }
                    }
                }
            }

            FormSection {
                objectName: "resetSection"
                visible: screen.daemonEnabled
                header: qsTr("系统底层策略重置")

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16

                    Text {
                        Layout.fillWidth: true
                        text: qsTr("重置硬件控制")
                        textFormat: Text.PlainText
                        font.pixelSize: DesignStyle.body
                        color: DesignStyle.primary
                    }

                    TuningButton {
                        objectName: "restoreButton"
                        // A damaged journal cannot say what is forced: the button then
                        // resets every fan and the charge limit, so it stays available.
                        enabled: screen.helper !== null
                                 && (screen.helper.hasForcedState || screen.helper.journalUntrusted)
                        text: qsTr("恢复所有风扇与电池至系统托管")
                        onClicked: screen.helper.restoreAll()
                    }
                }

                Text {
                    objectName: "untrustedJournalNote"
                    Layout.fillWidth: true
                    visible: screen.helper !== null && screen.helper.journalUntrusted
                    text: qsTr("特权助手的恢复记录已损坏，无法确定哪些设置仍被强制。"
                               + "点击上方按钮将重置所有风扇与充电上限，交还系统托管。")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: DesignStyle.caption
                    color: DesignStyle.secondary
                }
            }

            Item {
                Layout.preferredHeight: 12
            }
        }
    }
}
