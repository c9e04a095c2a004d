import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// One process group of the tray panel's CPU or memory list: the application's icon and
// name, its share or footprint, and the close button. The context menu reveals the
// application or ends the group; ending always asks first.
ZelkorMenuRow {
    id: row

    property var group: ({})
    property color valueColor: AppPalette.blue
    property int valueWidth: 42
    property MenuBarPanelModel model

    readonly property string displayName: {
        ProcessAppInfoCache.revision
        return ProcessAppInfoCache.displayName(group.name || "", group.bundlePath || "",
                                               group.applicationId || "", group.path || "")
    }
    readonly property string iconSource: {
        ProcessAppInfoCache.revision
        return ProcessAppInfoCache.iconSource(group.bundlePath || "", group.applicationId || "", group.path || "")
    }

    Layout.fillWidth: true
    implicitHeight: 20
    // A Tab stop: Space, Enter, the Menu key and Shift+F10 open its menu at the row.
    menu: rowMenu

    RowLayout {
        anchors.fill: parent
        spacing: 6
        Item {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            Image {
                id: appIcon
                anchors.fill: parent
                source: row.iconSource
                sourceSize: Qt.size(32, 32)
                asynchronous: true
                smooth: true
                visible: status === Image.Ready
            }
            SymbolIcon {
                anchors.centerIn: parent
                visible: !appIcon.visible
                name: "gearshape.2"
                size: 13
                color: DesignStyle.secondary
            }
        }
        Label {
            Layout.fillWidth: true
            text: row.displayName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 11
            font.weight: Font.Medium
            color: DesignStyle.primary
        }
        Label {
            textFormat: Text.PlainText
            Layout.minimumWidth: row.valueWidth
            horizontalAlignment: Text.AlignRight
            text: row.group.valueText || ""
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: DesignStyle.readableOnWindow(row.valueColor)
        }
        CloseAppButton {
            // The kernel's own threads are not the user's to end.
            visible: row.group.canEnd !== false
            name: row.displayName
            onTriggered: if (row.model) row.model.requestGroupTermination(row.group.id, row.displayName)
        }
    }

    ZelkorMenu {
        id: rowMenu
        ZelkorMenuItem {
            text: qsTr("在访达中显示")
            visible: (row.group.bundlePath || "") !== ""
            height: visible ? implicitHeight : 0
            onTriggered: PathActions.reveal(row.group.bundlePath)
        }
        PlainMenuItem {
            visible: row.group.canEnd !== false
            height: visible ? implicitHeight : 0
            text: qsTr("终止进程组: ") + (row.group.name || "")
            onTriggered: if (row.model) row.model.requestGroupTermination(row.group.id, row.displayName)
        }
    }
}
