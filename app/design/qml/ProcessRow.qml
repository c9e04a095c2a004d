import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// One group of the top-processes card: icon, name, process count, CPU share and
// memory; the column of the card's criterion is emphasised. A click opens the
// why-is-this-running panel for the group's first process.
Item {
    id: row

    property var group: ({})
    property bool byMemory: false

    // Every sample hands the row a new map; the names below change only when the group
    // does, so the lookups that hang on them run only then.
    readonly property string groupName: group.name || ""
    readonly property string groupBundlePath: group.bundlePath || ""
    readonly property string groupApplicationId: group.applicationId || ""
    readonly property string executable: group.path || ""
    // The cache's revision is part of each expression, not a statement of its own: compiled
    // ahead of time, a bare read that nothing uses is dropped, and with it the update
    // when an application's name or icon has been looked up.
    readonly property string displayName: ProcessAppInfoCache.revision >= 0
        ? ProcessAppInfoCache.displayName(groupName, groupBundlePath, groupApplicationId, executable) : ""
    readonly property string iconSource: ProcessAppInfoCache.revision >= 0
        ? ProcessAppInfoCache.iconSource(groupBundlePath, groupApplicationId, executable) : ""
    readonly property int firstPid: group.pids && group.pids.length > 0 ? group.pids[0] : 0

    implicitHeight: 24

    RowLayout {
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        spacing: 8

        Item {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Image {
                id: appIcon
                anchors.fill: parent
                source: row.iconSource
                sourceSize: Qt.size(40, 40)
                smooth: true
                visible: status === Image.Ready
            }
            SymbolIcon {
                anchors.centerIn: parent
                visible: !appIcon.visible
                name: "gearshape"
                size: 12
                color: DesignStyle.secondary
            }
        }
        Label {
            Layout.fillWidth: true
            text: row.displayName
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.pixelSize: 12
            color: DesignStyle.primary
        }
        Label {
            textFormat: Text.PlainText
            visible: (row.group.processCount || 0) >= 2
            text: qsTr("×%1").arg(row.group.processCount)
            font.pixelSize: 10
            color: DesignStyle.tertiary
        }
        Label {
            textFormat: Text.PlainText
            Layout.preferredWidth: 54
            horizontalAlignment: Text.AlignRight
            text: ProcessText.share(row.group.cpuPercent || 0) + "%"
            font.pixelSize: 11
            font.weight: row.byMemory ? Font.Normal : Font.DemiBold
            color: row.byMemory ? DesignStyle.secondary : AppPalette.pink
        }
        Label {
            textFormat: Text.PlainText
            Layout.preferredWidth: 68
            horizontalAlignment: Text.AlignRight
            text: ProcessText.bytes(row.group.footprintBytes || 0)
            font.pixelSize: 11
            font.weight: row.byMemory ? Font.DemiBold : Font.Normal
            color: row.byMemory ? AppPalette.pink : DesignStyle.secondary
        }
    }

    TapHandler { onTapped: whyPopup.open() }
    HoverHandler { id: hover }
    ToolTip {
        id: membersTip
        visible: hover.hovered
        delay: 600
        // Made only while the pointer is over the row, not for every row each sample.
        text: hover.hovered ? (row.group.memberNames || []).slice(0, 5).join("\n") || row.groupName : ""
        contentItem: Text {
            text: membersTip.text
            textFormat: Text.PlainText
            font: membersTip.font
            color: membersTip.palette.toolTipText
        }
    }

    Popup {
        id: whyPopup
        x: row.width - width
        y: row.height
        padding: 0
        ProcessWhyRunningView {
            objectName: "whyRunning"
            pid: row.firstPid
            fallbackName: row.displayName
            active: whyPopup.visible
        }
    }
}
