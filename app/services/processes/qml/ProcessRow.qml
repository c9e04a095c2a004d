import QtQuick
import QtQuick.Controls
import ZelkorPro

// One group of the top-processes card: icon, name, process count, CPU share and
// memory; the column of the card's criterion is emphasised. A click opens the
// why-is-this-running panel for the group's first process. The fields are the roles of a
// ProcessGroupRows row, each told only when it changed. Placed by anchors, not a layout: a
// figure that changes every second then moves nothing else in the row.
Item {
    id: row

    property string groupName
    property string bundlePath
    property string applicationId
    property string executable
    property int processCount: 1
    property string cpuText
    property string memoryText
    property int firstPid
    // The first process's start time in the sample: the popover traces that process only.
    property real firstStartTicks: 0
    // The first member names, one a line, for the tooltip.
    property string membersText
    property bool byMemory: false

    // The cache's revision is part of each expression, not a statement of its own: compiled
    // ahead of time, a bare read that nothing uses is dropped, and with it the update
    // when an application's name or icon has been looked up.
    readonly property string displayName: ProcessAppInfoCache.revision >= 0
        ? ProcessAppInfoCache.displayName(groupName, bundlePath, applicationId, executable) : ""
    readonly property string iconSource: ProcessAppInfoCache.revision >= 0
        ? ProcessAppInfoCache.iconSource(bundlePath, applicationId, executable) : ""

    implicitHeight: 24

    Image {
        id: appIcon
        x: 0
        y: 2
        width: 20
        height: 20
        source: row.iconSource
        sourceSize: Qt.size(40, 40)
        asynchronous: true
        smooth: true
        visible: status === Image.Ready
    }
    SymbolIcon {
        x: 10 - width / 2
        y: 12 - height / 2
        visible: !appIcon.visible
        name: "gearshape"
        size: 12
        color: DesignStyle.secondary
    }
    Text {
        anchors.left: parent.left
        anchors.leftMargin: 28
        anchors.right: countText.visible ? countText.left : cpu.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: row.displayName
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        font.pixelSize: 12
        color: DesignStyle.primary
    }
    Text {
        id: countText
        anchors.right: cpu.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        visible: row.processCount >= 2
        text: qsTr("×%1").arg(row.processCount)
        font.pixelSize: 10
        color: DesignStyle.tertiary
    }
    Text {
        id: cpu
        anchors.right: memory.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 54
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
        text: row.cpuText
        font.pixelSize: 11
        font.weight: row.byMemory ? Font.Normal : Font.DemiBold
        color: row.byMemory ? DesignStyle.secondary : DesignStyle.readableOnWindow(AppPalette.pink)
    }
    Text {
        id: memory
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 68
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
        text: row.memoryText
        font.pixelSize: 11
        font.weight: row.byMemory ? Font.DemiBold : Font.Normal
        color: row.byMemory ? DesignStyle.readableOnWindow(AppPalette.pink) : DesignStyle.secondary
    }

    TapHandler { onTapped: whyPopup.open() }
    HoverHandler { id: hover }
    ToolTip {
        id: membersTip
        visible: hover.hovered
        delay: 600
        text: hover.hovered ? row.membersText : ""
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
        // The process the row showed when tapped: the row may be handed to another group
        // while the popover is open, and the popover keeps tracing the one asked about.
        property int pid: 0
        property real startTicks: 0
        property string name
        onAboutToShow: {
            pid = row.firstPid
            startTicks = row.firstStartTicks
            name = row.displayName
        }
        ProcessWhyRunningView {
            objectName: "whyRunning"
            pid: whyPopup.pid
            startTicks: whyPopup.startTicks
            fallbackName: whyPopup.name
            active: whyPopup.visible
        }
    }
}
