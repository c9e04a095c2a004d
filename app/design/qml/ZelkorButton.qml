import QtQuick
import QtQuick.Controls
import ZelkorPro

// The push button of every screen: bordered, or filled with `tint` (`prominent`), in the
// small, regular or large control size, with an optional symbol before the title. The
// title is drawn as plain text, so a name from outside is never read as markup.
// `destructive` colours a bordered title red, `titleColor` in any colour; `flat` drops the frame until hovered;
// `highlighted` is taken as `prominent`, so the style's own flag keeps its meaning.
// While `running` a spinner replaces the symbol and clicks are ignored.
Button {
    id: control

    property string symbol
    property color tint: AppPalette.accent
    property bool prominent: highlighted
    property bool small: false
    property bool large: false
    property bool destructive: false
    // A title in a colour of its own (a state's tint), kept readable on the backing.
    property color titleColor: "transparent"
    property bool running: false

    // A prominent button that cannot act loses its tint: pale white-on-pink would be
    // unreadable, and the greyed frame tells "not now" apart from "ready". The fill is the
    // tint deepened just enough for its white title to read.
    readonly property bool filled: prominent && (enabled || running)
    readonly property color fill: DesignStyle.filled(tint)
    readonly property color foreground: filled ? "white"
                                               : !enabled ? DesignStyle.dimmed
                                               : destructive ? DesignStyle.readableOn(AppPalette.red, background.color)
                                               : titleColor.a > 0 ? DesignStyle.readableOn(titleColor, background.color)
                                               : DesignStyle.primary

    font.pixelSize: large ? DesignStyle.body : small ? 11 : 12
    leftPadding: large ? 16 : small ? 8 : 12
    rightPadding: large ? 16 : small ? 8 : 12
    topPadding: large ? 8 : small ? 2 : 4
    bottomPadding: large ? 8 : small ? 2 : 4
    focusPolicy: Qt.StrongFocus
    enabled: !running
    // The style presses a button with Space alone; Enter and Return press it too.
    Keys.onReturnPressed: DesignStyle.pressByKey(control)
    Keys.onEnterPressed: DesignStyle.pressByKey(control)

    // The title is the content item itself, so whatever inspects the button finds its
    // plain text; the symbol or spinner sits in the title's leading padding, and title and
    // symbol are centred as one group.
    contentItem: Text {
        id: title

        readonly property bool leading: control.running || control.symbol.length > 0
        readonly property real leadingSize: control.font.pixelSize + 4

        leftPadding: leading ? leadingSize + 6 : 0
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.foreground
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter

        ZelkorBusyIndicator {
            visible: control.running
            running: control.running
            x: Math.max(0, (title.width - title.leftPadding - title.contentWidth) / 2)
            anchors.verticalCenter: parent.verticalCenter
            width: title.leadingSize
            height: title.leadingSize
        }

        SymbolIcon {
            visible: !control.running && control.symbol.length > 0
            x: Math.max(0, (title.width - title.leftPadding - title.contentWidth) / 2)
            anchors.verticalCenter: parent.verticalCenter
            name: control.symbol
            size: control.font.pixelSize * DesignStyle.symbolScale
            color: control.foreground
        }
    }

    background: Rectangle {
        implicitHeight: control.large ? 34 : control.small ? 20 : 24
        implicitWidth: implicitHeight
        radius: control.large ? 8 : control.small ? 5 : 6
        color: control.filled ? (control.down ? Qt.darker(control.fill, 1.15)
                                                 : control.hovered ? Qt.darker(control.fill, 1.06) : control.fill)
                                 : AppPalette.dark ? Qt.rgba(1, 1, 1, control.down ? 0.18 : control.hovered ? 0.14 : control.flat ? 0 : 0.10)
                                                   : Qt.rgba(0, 0, 0, control.down ? 0.12 : control.hovered ? 0.08 : control.flat ? 0 : 0.05)
        border.width: control.filled || control.flat ? 0 : 1
        border.color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(0, 0, 0, 0.14)
        opacity: control.enabled || control.running ? 1 : 0.5

        FocusRing {
            control: control
            radiusOfControl: parent.radius
        }
    }
}
