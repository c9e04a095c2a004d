import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// One process of the tray panel's traffic list: icon, name, its rates above 512 B/s
// (or its byte total), and the close button; the context menu reveals, ends or copies
// the pid.
ZelkorMenuRow {
    id: row

    property var item: ({})
    property MenuBarPanelModel model

    readonly property string iconSource: {
        ProcessAppInfoCache.revision
        return item.bundlePath ? ProcessAppInfoCache.iconSource(item.bundlePath, "", "") : ""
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
                name: "bolt.horizontal.circle"
                size: 13
                color: DesignStyle.symbolOnWindow(AppPalette.cyan)
            }
        }
        Label {
            Layout.fillWidth: true
            text: row.item.name || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 11
            font.weight: Font.Medium
            color: DesignStyle.primary
        }
        RowLayout {
            visible: !!(row.item.showDown || row.item.showUp)
            spacing: 3
            Label {
                textFormat: Text.PlainText
                visible: row.item.showDown || false
                text: row.item.downText || ""
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: DesignStyle.readableOnWindow(AppPalette.cyan)
            }
            Label {
                textFormat: Text.PlainText
                visible: row.item.showUp || false
                text: row.item.upText || ""
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: DesignStyle.readableOnWindow(AppPalette.green)
            }
        }
        Label {
            textFormat: Text.PlainText
            visible: !(row.item.showDown || row.item.showUp)
            text: row.item.totalText || ""
            font.pixelSize: 10
            font.family: "monospace"
            color: DesignStyle.secondary
        }
        CloseAppButton {
            name: row.item.name || ""
            onTriggered: if (row.model) row.model.requestProcessTermination(row.item.pid, row.item.startTicks || 0, row.item.name, true)
        }
    }

    ZelkorMenu {
        id: rowMenu
        ZelkorMenuItem {
            text: qsTr("在访达中显示")
            visible: (row.item.bundlePath || "") !== ""
            height: visible ? implicitHeight : 0
            onTriggered: PathActions.reveal(row.item.bundlePath)
        }
        PlainMenuItem {
            text: qsTr("终止进程 (PID %1)").arg(row.item.pid || 0)
            onTriggered: if (row.model) row.model.requestProcessTermination(row.item.pid, row.item.startTicks || 0, row.item.name, true)
        }
        ZelkorMenuItem {
            text: qsTr("拷贝 PID")
            onTriggered: if (row.model) row.model.copyPid(row.item.pid || 0)
        }
    }
}
