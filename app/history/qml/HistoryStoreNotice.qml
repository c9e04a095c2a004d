import QtQuick
import QtQuick.Layouts
import ZelkorPro

// A strip that tells the user the history store could not be opened and that this run's
// records live in memory only. Invisible while the store is persistent.
Rectangle {
    id: notice

    // Bound to the store; tests set them to show the strip with a persistent store.
    property bool shown: !HistoryStore.persistent
    property string message: HistoryStore.notice

    visible: shown
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 14
    radius: 8
    color: Qt.rgba(AppPalette.warning.r, AppPalette.warning.g, AppPalette.warning.b, AppPalette.dark ? 0.22 : 0.18)
    border.width: 1
    border.color: Qt.rgba(AppPalette.warning.r, AppPalette.warning.g, AppPalette.warning.b, 0.5)

    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    RowLayout {
        id: row
        anchors.centerIn: parent
        width: Math.min(implicitWidth, notice.width - 24)
        spacing: 8

        SymbolIcon {
            name: "exclamationmark.triangle.fill"
            size: 14
            color: DesignStyle.symbolOnWindow(AppPalette.warning)
        }

        Text {
            Layout.fillWidth: true
            text: notice.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: palette.windowText
        }
    }
}
