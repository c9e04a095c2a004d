import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The about tab: the application's identity with the update status, a card for an
// available update, the platform facts, and the maker's links with the copyright line.
// Each time the tab is shown it checks for updates through `updateChecker`, which the
// settings container owns so that a result outlives switching tabs.
SettingsForm {
    id: view

    property UpdateChecker updateChecker: null

    readonly property bool checking: updateChecker ? updateChecker.isChecking : false
    readonly property bool hasUpdate: updateChecker ? updateChecker.hasUpdate : false

    Component.onCompleted: if (updateChecker) updateChecker.check()

    AboutModel {
        id: about
    }

    SettingsFormSection {
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 8

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 72
                Layout.preferredHeight: 72
                source: "qrc:/qt/qml/ZelkorPro/app-icon.svg"
                sourceSize: Qt.size(144, 144)
                fillMode: Image.PreserveAspectFit
                smooth: true
                Accessible.ignored: true
            }

            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Zelkor Pro"
                textFormat: Text.PlainText
                font.pixelSize: 17
                font.weight: Font.Bold
                color: palette.windowText
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 6

                Text {
                    objectName: "versionLine"
                    text: qsTr("版本 %1 (Build %2)").arg(about.appVersion).arg(about.appBuild)
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: DesignStyle.secondary
                }

                Rectangle {
                    implicitWidth: badgeText.implicitWidth + 12
                    implicitHeight: badgeText.implicitHeight + 4
                    radius: height / 2
                    color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.55 * 0.12)

                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: "Stable Pro"
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: DesignStyle.secondary
                    }
                }
            }

            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: qsTr("新一代 Linux 全能深度监控、专业级残留碎纸与底层调优工作台")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: DesignStyle.secondary
            }

            Item {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 2
                implicitWidth: statusRow.implicitWidth
                implicitHeight: Math.max(statusRow.implicitHeight, 20)

                RowLayout {
                    id: statusRow
                    anchors.centerIn: parent
                    spacing: 8

                    ZelkorBusyIndicator {
                        visible: view.checking
                        running: view.checking
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                    }

                    Text {
                        visible: view.checking
                        text: qsTr("正在检查更新…")
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: DesignStyle.secondary
                    }

                    SymbolIcon {
                        visible: !view.checking && view.hasUpdate
                        name: "arrow.down.circle.fill"
                        size: 14
                        color: DesignStyle.symbolOnWindow(AppPalette.accent)
                    }

                    Text {
                        visible: !view.checking && view.hasUpdate
                        text: qsTr("有可用更新")
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: DesignStyle.readableOnWindow(AppPalette.accent)
                    }

                    AbstractButton {
                        // Shown when Tab, not a click, brings the focus here.
                        FocusRing { }

                        objectName: "checkButton"
                        visible: !view.checking && !view.hasUpdate
                        implicitWidth: checkLabel.implicitWidth
                        implicitHeight: checkLabel.implicitHeight
                        Accessible.name: qsTr("检查更新")
                        onClicked: if (view.updateChecker) view.updateChecker.check()

                        contentItem: RowLayout {
                            id: checkLabel
                            spacing: 4

                            // Secondary text, the primary while pressed: a fade would read
                            // below 4.5:1.
                            SymbolIcon {
                                name: "arrow.clockwise"
                                size: 12
                                color: checkLabel.parent.pressed ? DesignStyle.primary : DesignStyle.secondary
                            }

                            Text {
                                text: qsTr("检查更新")
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: checkLabel.parent.pressed ? DesignStyle.primary : DesignStyle.secondary
                            }
                        }
                    }
                }
            }
        }
    }

    SettingsFormSection {
        objectName: "updateCard"
        visible: view.hasUpdate

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 14
            Layout.topMargin: 4 + 12
            Layout.bottomMargin: 4 + 12
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                Rectangle {
                    implicitWidth: 30
                    implicitHeight: 30
                    radius: 8
                    color: Qt.rgba(AppPalette.accent.r, AppPalette.accent.g, AppPalette.accent.b, 0.12)

                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "sparkles"
                        size: 18
                        color: DesignStyle.symbolOnWindow(AppPalette.accent)
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Text {
                        text: qsTr("新版本 %1 可用").arg(view.updateChecker ? view.updateChecker.availableVersion : "")
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: palette.windowText
                    }

                    Text {
                        text: qsTr("当前 %1（Build %2）").arg(about.appVersion).arg(about.appBuild)
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: DesignStyle.secondary
                    }
                }
            }

            Text {
                readonly property string notes: view.updateChecker ? view.updateChecker.availableNotes : ""
                visible: notes.length > 0
                Layout.fillWidth: true
                text: notes
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: DesignStyle.secondary
            }

            ZelkorButton {
                id: downloadButton
                Layout.fillWidth: true
                implicitHeight: 34
                Accessible.name: qsTr("前往下载")
                onClicked: if (view.updateChecker) view.updateChecker.openRelease()

                background: Rectangle {
                    radius: 8
                    // Deepened under its white title, darker still while pressed.
                    color: parent.pressed ? Qt.darker(DesignStyle.filled(AppPalette.accent), 1.15) : DesignStyle.filled(AppPalette.accent)

                    FocusRing {
                        control: downloadButton
                        radiusOfControl: 8
                    }
                }

                contentItem: RowLayout {
                    spacing: 6

                    Item { Layout.fillWidth: true }

                    SymbolIcon {
                        name: "arrow.down.app.fill"
                        size: 16
                        color: "white"
                    }

                    Text {
                        text: qsTr("前往下载")
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: "white"
                    }

                    Item { Layout.fillWidth: true }
                }
            }
        }
    }

    SettingsFormSection {
        header: qsTr("系统架构与底层运行环境")

        Repeater {
            model: about.platformFacts

            SettingsFormRow {
                id: factRow

                required property var modelData
                required property int index

                first: index === 0
                title: modelData.label

                Text {
                    text: factRow.modelData.value
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: DesignStyle.secondary
                }
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 6

            Repeater {
                model: [
                    { text: qsTr("官方主页"), url: about.homeUrl },
                    { text: qsTr("隐私政策"), url: about.privacyUrl },
                    { text: qsTr("更新日志"), url: about.changelogUrl }
                ]

                RowLayout {
                    id: link

                    required property var modelData
                    required property int index

                    spacing: 6

                    Text {
                        visible: link.index > 0
                        text: "·"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: DesignStyle.tertiary
                    }

                    AbstractButton {
                        // Shown when Tab, not a click, brings the focus here.
                        FocusRing { }

                        implicitWidth: linkText.implicitWidth
                        implicitHeight: linkText.implicitHeight
                        Accessible.name: link.modelData.text
                        onClicked: Qt.openUrlExternally(link.modelData.url)

                        contentItem: Text {
                            id: linkText
                            text: link.modelData.text
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            // The accent as text, deepened until it reads on the window.
                            color: parent.pressed ? DesignStyle.secondary : DesignStyle.readableOnWindow(AppPalette.accent)
                        }
                    }
                }
            }
        }

        Text {
            Layout.fillWidth: true
            text: about.copyright
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 10
            color: DesignStyle.tertiary
        }
    }
}
