import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// A grouped settings form: its sections stacked 22 apart in a column of at most 680
// points, centred and scrolling vertically when taller than the view.
Flickable {
    id: form

    default property alias sections: column.data

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 48
    boundsBehavior: Flickable.StopAtBounds

    ScrollBar.vertical: ZelkorScrollBar {}
    // Tab may land on a row scrolled out of sight: the form brings it in.
    readonly property KeyboardReveal keyboardReveal: KeyboardReveal { flickable: form }

    ColumnLayout {
        id: column

        x: Math.max(24, (form.width - width) / 2)
        y: 24
        width: Math.min(680, form.width - 48)
        spacing: 22
    }
}
