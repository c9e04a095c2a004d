import QtQuick
import QtQuick.Controls
import ZelkorPro

// Colours bound to a phase or a status: each branch of a choice, each entry of a list the
// phase indexes, a function's returns and a script block's, what a use sets a component's
// property to, a model's colour (any colour of the palette) and a colour carrying its own
// opacity are each measured, faded by the opacity around them; a symbol needs 3:1. A title
// and the fill under it that follow one state go together, and a colour no file names
// fails, as does a text left in Qt's default black.
Item {
    id: screen
    property int phase: 0
    property var model
    readonly property var phaseColors: [AppPalette.teal, AppPalette.indigo]
    function statusColor() {
        return screen.model.ok ? AppPalette.green
                               : AppPalette.red
    }
    Rectangle {
        color: Qt.rgba(AppPalette.teal.r, AppPalette.teal.g, AppPalette.teal.b, 0.2)
        Text { text: "-"; textFormat: Text.PlainText; color: screen.phase === 2 ? AppPalette.cyan : DesignStyle.tertiary }
        Text { text: "-"; textFormat: Text.PlainText; color: DesignStyle.readableOnWindow(screen.phaseColors[screen.phase]) }
        Item {
            opacity: 0.7
            Text { text: "-"; textFormat: Text.PlainText; color: statusColor() }
        }
        Text { text: "-"; textFormat: Text.PlainText; color: DesignStyle.withOpacity(DesignStyle.secondary, 0.6) }
        Label {
            text: "-"
            textFormat: Text.PlainText
            color: {
                switch (screen.phase) {
                case 0: return AppPalette.lavender
                default: return AppPalette.neural
                }
            }
        }
        Badge { tint: AppPalette.orange }
        Glyph { color: AppPalette.yellow }
    }
    Rectangle {
        color: Qt.rgba(AppPalette.blue.r, AppPalette.blue.g, AppPalette.blue.b, 0.2)
        Text { text: "-"; textFormat: Text.PlainText; color: Qt.darker(screen.model.color, 2) }
    }
    Repeater {
        model: 2
        Rectangle {
            id: chip
            property bool selected: false
            color: chip.selected ? AppPalette.purple : "transparent"
            Text { text: "-"; textFormat: Text.PlainText; color: chip.selected ? "white" : DesignStyle.dimmed }
        }
    }
    Text { text: "-"; textFormat: Text.PlainText; color: screen.model.color }
    Text { text: "-"; textFormat: Text.PlainText }
}
