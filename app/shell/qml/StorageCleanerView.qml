import QtQuick
import QtQuick.Layouts
import ZelkorPro

// The storage domain: the Trash-protection banner, always shown, over the deep-clean,
// AI-clean, model-slimming, disk-explorer or duplicate screen that the sub-tab selects.
Item {
    id: container

    property var appModel: ProAppModel

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: banner.implicitHeight + 16
            color: AppPalette.dark ? Qt.rgba(0.92, 0.92, 0.96, 0.04) : Qt.rgba(0.24, 0.24, 0.26, 0.04)

            RowLayout {
                id: banner
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                spacing: 10

                SymbolIcon {
                    name: "shield.lefthalf.filled"
                    size: 14
                    color: DesignStyle.symbolOnWindow(AppPalette.success)
                }

                // Nothing is snapshotted before cleaning here; what protects the user is
                // that every removal goes to the Trash.
                Text {
                    Layout.fillWidth: true
                    text: qsTr("回收站保护已启用：清理移除的项目都会移入回收站，需要时可从回收站恢复。")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: DesignStyle.secondary
                }

                Rectangle {
                    implicitWidth: badgeLabel.implicitWidth + 12
                    implicitHeight: badgeLabel.implicitHeight + 4
                    radius: height / 2
                    color: Qt.rgba(AppPalette.success.r, AppPalette.success.g, AppPalette.success.b, 0.15)

                    Text {
                        id: badgeLabel
                        anchors.centerIn: parent
                        text: qsTr("回收站保护")
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: DesignStyle.readableOn(AppPalette.success, parent.color)
                    }
                }
            }

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
            }
        }

        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            source: Qt.resolvedUrl(DomainScreens.storageScreen(container.appModel.storageSubTab) + ".qml")
        }
    }
}
