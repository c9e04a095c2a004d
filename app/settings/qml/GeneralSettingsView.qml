import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The general settings tab: appearance and language (with the relaunch offered after a
// language change), the menu-bar preferences, the start-up preferences and the privileged
// helper's status with its test-and-reload action.
SettingsForm {
    id: view

    GeneralSettingsModel {
        id: settings
    }

    SettingsFormSection {
        header: qsTr("外观与语言 (Appearance & Language)")

        SettingsFormRow {
            first: true
            title: qsTr("主题外观")

            ZelkorMenuButton {
                objectName: "themePicker"
                model: AppearanceSettings.themeNames
                currentIndex: AppearanceSettings.theme
                Accessible.name: qsTr("主题外观")
                onActivated: index => AppearanceSettings.theme = index
            }
        }

        SettingsFormRow {
            title: qsTr("界面语言")

            ZelkorMenuButton {
                objectName: "languagePicker"
                model: AppearanceSettings.languageNames
                currentIndex: AppearanceSettings.language
                Accessible.name: qsTr("界面语言")
                onActivated: index => AppearanceSettings.language = index
            }
        }

        SettingsFormRow {
            objectName: "relaunchRow"
            visible: AppearanceSettings.relaunchPending
            title: qsTr("语言切换")

            SymbolIcon {
                name: "arrow.clockwise.circle.fill"
                size: 16
                color: DesignStyle.symbolOnWindow(AppPalette.warning)
            }

            Text {
                text: settings.relaunchError.length > 0 ? settings.relaunchError : qsTr("重启 Zelkor Pro 后生效")
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: settings.relaunchError.length > 0 ? DesignStyle.readableOnWindow(AppPalette.danger) : DesignStyle.secondary
            }

            ZelkorButton {
                text: qsTr("立即重启")
                font.pixelSize: 12
                onClicked: settings.relaunch()
            }
        }
    }

    SettingsFormSection {
        header: qsTr("菜单栏与状态呈现 (Menu Bar)")

        SettingsFormRow {
            first: true
            title: qsTr("状态栏图标形态")
            subtitle: qsTr("托盘图标旁显示的一项读数，读不到时显示 --")

            ZelkorMenuButton {
                objectName: "readoutPicker"
                model: settings.menuBarReadoutNames
                currentIndex: settings.menuBarReadout
                Accessible.name: qsTr("状态栏图标形态")
                onActivated: index => settings.menuBarReadout = index
            }
        }

        SettingsFormRow {
            title: qsTr("遥测采样频率")
            subtitle: settings.samplingDescription

            ZelkorMenuButton {
                objectName: "profilePicker"
                model: settings.samplingProfileNames
                currentIndex: settings.samplingProfile
                Accessible.name: qsTr("遥测采样频率")
                onActivated: index => settings.samplingProfile = index
            }
        }
    }

    SettingsFormSection {
        header: qsTr("启动与常驻策略 (System & Daemons)")

        SettingsFormRow {
            first: true
            title: qsTr("登录时自动静默启动")
            subtitle: qsTr("仅保存偏好：当前版本尚不会注册登录自启动项")

            ZelkorSwitch {
                checked: settings.launchAtLogin
                Accessible.name: qsTr("登录时自动静默启动")
                onToggled: settings.launchAtLogin = checked
            }
        }

        SettingsFormRow {
            title: qsTr("关闭窗口时保持后台监控")
            subtitle: qsTr("仅保存偏好：有系统托盘时，关闭主窗口只隐藏界面；没有托盘时，关闭主窗口即退出")

            ZelkorSwitch {
                checked: settings.keepBackgroundMonitor
                Accessible.name: qsTr("关闭窗口时保持后台监控")
                onToggled: settings.keepBackgroundMonitor = checked
            }
        }

        SettingsFormRow {
            title: qsTr("深度清理前自动创建安全快照")
            subtitle: qsTr("仅保存偏好：当前版本清理前不会创建文件系统快照")

            ZelkorSwitch {
                checked: settings.apfsSnapshotGuard
                Accessible.name: qsTr("深度清理前自动创建安全快照")
                onToggled: settings.apfsSnapshotGuard = checked
            }
        }
    }

    SettingsFormSection {
        header: qsTr("特权辅助工具守护 (Privileged Helper Tool)")

        SettingsFormRow {
            first: true
            title: qsTr("运行状态")

            Rectangle {
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: settings.helperRunning ? AppPalette.success : AppPalette.warning
            }

            Text {
                objectName: "helperStatus"
                text: settings.helperStatusText
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Medium
                color: palette.windowText
            }
        }

        SettingsFormRow {
            title: qsTr("赋权范围")

            Text {
                text: qsTr("Direct SMC 写入 · 系统级内存释放 · 残留强力粉碎")
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: DesignStyle.secondary
            }
        }

        SettingsFormRow {
            title: qsTr("守护通讯")

            ZelkorButton {
                text: qsTr("测试与重载通讯")
                font.pixelSize: 12
                onClicked: settings.testHelperConnection()
            }
        }
    }
}
