import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The whole content of the main window: the sidebar of the six domains and the detail
// column with the selected domain's title, its sub-tab picker and its container. Only the
// selected domain's container exists; its sub-tab index lives on in the model.
Item {
    id: workspace

    property var appModel: ProAppModel
    readonly property int domain: appModel.selectedDomain

    implicitWidth: 1260
    implicitHeight: 740

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        handle: Rectangle {
            implicitWidth: 1
            color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
        }

        WorkspaceSidebar {
            appModel: workspace.appModel
            SplitView.minimumWidth: 240
            SplitView.preferredWidth: 260
            SplitView.maximumWidth: 300
        }

        Rectangle {
            id: detail

            SplitView.fillWidth: true
            color: palette.window

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                Item {
                    id: toolbar

                    Layout.fillWidth: true
                    Layout.preferredHeight: 52

                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, picker.x - 40)
                        text: WorkspaceCatalog.title(workspace.domain)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 15
                        font.weight: Font.Bold
                        color: palette.windowText
                        Accessible.role: Accessible.Heading
                    }

                    SegmentedPicker {
                        id: picker
                        anchors.centerIn: parent
                        options: WorkspaceCatalog.subTabs(workspace.domain)
                        label: WorkspaceCatalog.pickerLabel(workspace.domain)
                        currentIndex: workspace.appModel.selectedSubTab
                        onActivated: index => workspace.appModel.selectedSubTab = index
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
                }

                Loader {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    source: Qt.resolvedUrl(WorkspaceCatalog.containerSource(workspace.domain))
                }
            }
        }
    }
}
