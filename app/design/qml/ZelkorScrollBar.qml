import QtQuick
import QtQuick.Controls
import ZelkorPro

// The scroll bar of every list and scrolling screen: a thin rounded thumb in the text
// colour of the appearance that shows while the view moves, and widens, darkens and gets
// a faint track under the pointer, so it is easy to catch. Dragging, clicking the track
// and the wheel work as the style's own bar does.
ScrollBar {
    id: control

    // Wide enough to catch when hovered or dragged; thin otherwise, over the content.
    readonly property bool engaged: control.hovered || control.pressed
    property real thickness: engaged ? 8 : 4
    Behavior on thickness {
        enabled: !DesignStyle.reduceMotion
        NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
    }

    hoverEnabled: true
    padding: 2
    minimumSize: orientation === Qt.Horizontal ? height / Math.max(1, width) : width / Math.max(1, height)
    visible: policy !== ScrollBar.AlwaysOff

    // The bar keeps one width to catch the pointer; the thumb drawn in it is thin at
    // the edge and fills it while hovered or dragged.
    contentItem: Item {
        objectName: "scrollThumb"
        implicitWidth: 8
        implicitHeight: 8
        opacity: 0

        Rectangle {
            objectName: "scrollThumbFill"
            readonly property bool vertical: control.orientation === Qt.Vertical
            x: vertical ? (control.mirrored ? 0 : parent.width - width) : 0
            y: vertical ? 0 : parent.height - height
            width: vertical ? Math.min(parent.width, control.thickness) : parent.width
            height: vertical ? parent.height : Math.min(parent.height, control.thickness)
            radius: Math.min(width, height) / 2
            // A graphic: held at 3:1 over the window and a card in both appearances,
            // darker still under the pointer and while dragged.
            color: DesignStyle.withOpacity(DesignStyle.primary, control.pressed ? 0.8 : control.hovered ? 0.7 : 0.6)
        }

        states: State {
            name: "shown"
            when: control.policy === ScrollBar.AlwaysOn || (control.active && control.size < 1.0)
            PropertyChanges { control.contentItem.opacity: 1 }
        }
        transitions: Transition {
            from: "shown"
            enabled: !DesignStyle.reduceMotion
            // Stays a moment after the view stops, then fades, as desktop bars do.
            SequentialAnimation {
                PauseAnimation { duration: 450 }
                NumberAnimation { target: control.contentItem; property: "opacity"; duration: 200; to: 0 }
            }
        }
    }

    background: Rectangle {
        objectName: "scrollTrack"
        implicitWidth: 12
        implicitHeight: 12
        radius: Math.min(width, height) / 2
        color: DesignStyle.withOpacity(DesignStyle.primary, 0.06)
        visible: control.engaged && control.size < 1.0
    }
}
