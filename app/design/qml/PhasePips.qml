import QtQuick
import QtQuick.Layouts
import ZelkorPro

// The phases of a run: one dot and label per phase, green once finished, `activeColor` with
// a pulsing ring while under way, faint while pending. A negative `activeIndex` (or one past
// the labels) marks no phase as active.
RowLayout {
    id: pips

    property list<string> labels
    property int doneCount: 0
    property int activeIndex: -1
    property color activeColor: AppPalette.accent

    spacing: 24

    Repeater {
        model: pips.labels

        RowLayout {
            id: marker

            required property int index
            required property string modelData
            readonly property bool done: index < pips.doneCount
            readonly property bool active: index === pips.activeIndex

            spacing: 6

            Rectangle {
                Layout.preferredWidth: 8
                Layout.preferredHeight: 8
                radius: 4
                color: marker.done ? AppPalette.success
                     : marker.active ? pips.activeColor
                     : DesignStyle.withOpacity(DesignStyle.primary, 0.22)

                // A ring of its own for each active position, so moving on starts a new pulse.
                Loader {
                    anchors.fill: parent
                    active: marker.active
                    sourceComponent: PulseRing {
                        color: pips.activeColor
                    }
                }
            }

            Text {
                text: marker.modelData
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Bold
                color: marker.active && !marker.done ? DesignStyle.primary : DesignStyle.secondary
            }
        }
    }
}
