import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// Tells that a scan result may no longer match the disk and offers a rescan. Looks at
// the clock once a minute, so an old result shows the banner by itself.
Rectangle {
    id: banner

    property var lastScan: undefined
    property bool isDirty: false
    // The current time; the minute timer moves it on.
    property date now: new Date()

    signal rescan()

    readonly property bool shown: StorageBanner.isShown(isDirty, lastScan instanceof Date ? lastScan : new Date(NaN), now)

    visible: shown
    implicitHeight: shown ? row.implicitHeight + 12 : 0
    color: Qt.rgba(AppPalette.yellow.r, AppPalette.yellow.g, AppPalette.yellow.b, 0.08)

    // The banner itself may be hidden (nothing stale yet); what it lies in tells whether
    // its window shows, and a hidden window's clock needs no tick.
    Timer {
        interval: 60000
        repeat: true
        running: banner.parent ? banner.parent.visible : false
        onRunningChanged: if (running) banner.now = new Date()
        onTriggered: banner.now = new Date()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 8

        SymbolIcon {
            name: StorageBanner.symbol(banner.isDirty)
            color: DesignStyle.symbolOnWindow(AppPalette.yellow)
        }
        Text {
            Layout.fillWidth: true
            text: banner.shown ? StorageBanner.message(banner.isDirty, banner.lastScan instanceof Date ? banner.lastScan : new Date(NaN), banner.now) : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            color: palette.placeholderText
        }
        ZelkorButton {
            text: qsTr("重新扫描")
            font.pixelSize: 11
            onClicked: banner.rescan()
        }
    }
}
