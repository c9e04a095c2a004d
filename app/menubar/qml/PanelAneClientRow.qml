import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// One neural-engine client of the tray panel: its name, and with a pid the pid, the
// close button and a menu to end it or copy the pid; without one, "就绪".
ZelkorMenuRow {
    id: row

    property var client: ({})
    property MenuBarPanelModel model
    readonly property bool hasPid: (client.pid || 0) !== 0

    Layout.fillWidth: true
    implicitHeight: 20
    // A Tab stop: Space, Enter, the Menu key and Shift+F10 open its menu at the row.
    menu: row.hasPid ? rowMenu : null

    RowLayout {
        anchors.fill: parent
        spacing: 6
        SymbolIcon {
            Layout.preferredWidth: 16
            name: "sparkles"
            size: 12
            color: DesignStyle.symbolOnWindow(AppPalette.purple)
        }
        Label {
            Layout.fillWidth: true
            text: row.client.name || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 11
            font.weight: Font.Medium
            color: DesignStyle.primary
        }
        Label {
            textFormat: Text.PlainText
            visible: row.hasPid
            text: "PID " + (row.client.pid || 0)
            font.pixelSize: 10
            font.family: "monospace"
            color: DesignStyle.secondary
        }
        CloseAppButton {
            visible: row.hasPid
            name: row.client.name || ""
            onTriggered: if (row.model) row.model.requestProcessTermination(row.client.pid, row.client.startTicks || 0, row.client.name, false)
        }
        Label {
            textFormat: Text.PlainText
            visible: !row.hasPid
            text: qsTr("就绪")
            font.pixelSize: 10
            font.weight: Font.Medium
            color: DesignStyle.readableOnWindow(AppPalette.purple)
        }
    }

    ZelkorMenu {
        id: rowMenu
        PlainMenuItem {
            text: qsTr("终止客户端 (PID %1)").arg(row.client.pid || 0)
            onTriggered: if (row.model) row.model.requestProcessTermination(row.client.pid, row.client.startTicks || 0, row.client.name, false)
        }
        ZelkorMenuItem {
            text: qsTr("拷贝 PID")
            onTriggered: if (row.model) row.model.copyPid(row.client.pid || 0)
        }
    }
}
