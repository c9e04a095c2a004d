import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The buttons of the helper card and the fan screen: bordered, or filled with `tint`
// (`prominent`), in the regular or the large control size, with an optional symbol
// before the title. `destructive` colours a bordered title red. While `running` a
// spinner replaces the symbol and clicks are ignored.
Button {
    id: control

    property string symbol
    property color tint: AppPalette.accent
    property bool prominent: false
    property bool large: false
    property bool destructive: false
    property bool running: false

    readonly property color foreground: prominent ? "white" : (destructive ? AppPalette.red : palette.buttonText)

    font.pixelSize: large ? DesignStyle.body : 12
    leftPadding: large ? 16 : 12
    rightPadding: large ? 16 : 12
    topPadding: large ? 8 : 4
    bottomPadding: large ? 8 : 4
    enabled: !running

    contentItem: RowLayout {
        spacing: 6

        Item {
            Layout.fillWidth: true
        }

        BusyIndicator {
            visible: control.running
            running: control.running
            Layout.preferredWidth: control.font.pixelSize + 4
            Layout.preferredHeight: control.font.pixelSize + 4
        }

        SymbolIcon {
            visible: !control.running && control.symbol.length > 0
            name: control.symbol
            size: control.font.pixelSize * DesignStyle.symbolScale
            color: control.foreground
        }

        Text {
            text: control.text
            textFormat: Text.PlainText
            font: control.font
            color: control.foreground
            opacity: control.enabled || control.running ? (control.down ? 0.7 : 1) : 0.45
        }

        Item {
            Layout.fillWidth: true
        }
    }

    background: Rectangle {
        implicitHeight: control.large ? 34 : 24
        radius: control.large ? 8 : 6
        color: control.prominent ? control.tint
                                 : (AppPalette.dark ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(0, 0, 0, 0.05))
        border.width: control.prominent ? 0 : 1
        border.color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(0, 0, 0, 0.14)
        opacity: control.enabled || control.running ? (control.down ? 0.8 : 1) : 0.5
    }
}
