import QtQuick
import QtQuick.Controls
import ZelkorPro

// The borderless button of toolbars and panels: a symbol, a title or both, with a tinted
// backing that shows on hover, press and while checked, and an accent ring under keyboard
// focus. The title is drawn as plain text. `symbolColor` tints the symbol alone;
// `destructive` draws symbol and title in red; `round` gives it a round, always tinted backing.
ToolButton {
    id: control

    property string symbol
    property real symbolSize: 13
    property bool destructive: false
    property color symbolColor: foreground
    // A round button with a resting tint, as in a result's header.
    property bool round: false

    readonly property color foreground: !enabled ? DesignStyle.dimmed
                                                 : destructive ? DesignStyle.readableOn(AppPalette.red, background.color)
                                                 : DesignStyle.primary

    font.pixelSize: 12
    padding: 4
    leftPadding: text.length > 0 ? 6 : 4
    rightPadding: text.length > 0 ? 6 : 4
    focusPolicy: Qt.StrongFocus
    // The style presses a button with Space alone; Enter and Return press it too.
    Keys.onReturnPressed: DesignStyle.pressByKey(control)
    Keys.onEnterPressed: DesignStyle.pressByKey(control)

    // The title is the content item itself, so whatever inspects the button finds its
    // plain text; the symbol sits in the title's leading padding.
    contentItem: Text {
        id: title

        readonly property bool leading: control.symbol.length > 0

        leftPadding: leading && control.text.length > 0 ? control.symbolSize + 4 : leading ? control.symbolSize : 0
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.foreground
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter

        SymbolIcon {
            visible: title.leading
            x: Math.max(0, (title.width - title.leftPadding - title.contentWidth) / 2)
            anchors.verticalCenter: parent.verticalCenter
            name: control.symbol
            size: control.symbolSize
            color: control.enabled ? control.symbolColor : DesignStyle.dimmed
        }
    }

    background: Rectangle {
        implicitWidth: 24
        implicitHeight: 24
        radius: control.round ? Math.min(width, height) / 2 : 6
        color: AppPalette.dark ? Qt.rgba(1, 1, 1, control.down ? 0.18 : control.checked ? 0.14 : control.hovered ? 0.10 : control.round ? 0.08 : 0)
                               : Qt.rgba(0, 0, 0, control.down ? 0.12 : control.checked ? 0.09 : control.hovered ? 0.06 : control.round ? 0.05 : 0)

        FocusRing {
            control: control
            radiusOfControl: parent.radius
        }
    }
}
