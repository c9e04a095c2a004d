import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// Why a process is running: its parent chain from the topmost traceable ancestor
// down to the process, the unit that owns it, and a warning when a process of the
// chain lost its parent. Loads on its own while active, afresh each time it becomes
// active (a reopened popover) and whenever the process changes; fixed width.
Pane {
    id: view

    property int pid: 0
    // The start time of the sample that showed the process; with the pid it names one
    // process lifetime (0, unknown: nothing is traced).
    property real startTicks: 0
    property string fallbackName
    // False while hidden (a closed popover): nothing is traced.
    property bool active: true

    // "loading", "loaded" or "unavailable". A chain of another process is never
    // shown: until this pid's chain arrives the view says it is tracing; a reload
    // of the same pid keeps the chain shown meanwhile.
    readonly property string state: detail.loadedPid !== view.pid || detail.loadedStartTicks !== view.startTicks
                                    ? "loading" : (detail.hasChain ? "loaded" : "unavailable")

    function reload() { if (view.active) detail.reload(view.pid, view.startTicks) }

    width: 320
    padding: 16

    ProcessDetailModel { id: detail }
    onPidChanged: if (active) detail.load(pid, startTicks)
    onStartTicksChanged: if (active) detail.load(pid, startTicks)
    onActiveChanged: reload()
    Component.onCompleted: if (active) detail.load(pid, startTicks)

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            spacing: 6
            SymbolIcon { name: "info.circle"; size: 13; color: DesignStyle.symbolOnWindow(AppPalette.pink) }
            Label {
                textFormat: Text.PlainText
                text: qsTr("Why is this running?")
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: DesignStyle.primary
            }
            Item { Layout.fillWidth: true }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: DesignStyle.withOpacity(DesignStyle.secondary, 0.3) }

        RowLayout {
            visible: view.state === "loading"
            spacing: 8
            ZelkorBusyIndicator { implicitWidth: 16; implicitHeight: 16; running: parent.visible }
            Label {
                Layout.fillWidth: true
                text: qsTr("Tracing %1…").arg(view.fallbackName)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: 12
                color: DesignStyle.secondary
            }
        }

        Label {
            textFormat: Text.PlainText
            visible: view.state === "unavailable"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("This process has exited or can't be traced.")
            font.pixelSize: 12
            color: DesignStyle.secondary
        }

        ProcessChainList {
            visible: view.state === "loaded"
            Layout.fillWidth: true
            detail: detail
            rowSpacing: 0
            rowPadding: 2
        }

        RowLayout {
            visible: view.state === "loaded" && detail.hasExitedParent
            Layout.topMargin: 2
            spacing: 4
            SymbolIcon { name: "exclamationmark.triangle"; size: 11; color: DesignStyle.symbolOnWindow(AppPalette.yellow) }
            Label {
                textFormat: Text.PlainText
                text: qsTr("The process that started it has exited.")
                font.pixelSize: 11
                color: DesignStyle.readableOnWindow(AppPalette.yellow)
            }
        }
    }
}
