import QtQuick
import QtQuick.Templates as T
import ZelkorPro

// The wait spinner of every screen: three quarters of a ring turning once a second while
// `running`, in the text colour. It turns on the GUI thread's animation clock and stands
// still as soon as it is hidden or stops running; a window closed or minimised hides all
// its content. (A render-thread animator, as the style's own spinner uses, is stopped only
// at the next frame's sync, and a window closed before that frame never syncs again: its
// spinner then woke the application sixty times a second for as long as it ran.)
T.BusyIndicator {
    id: control

    property color color: control.palette.text

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 2

    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        visible: control.running

        ArcShape {
            id: arc
            readonly property real size: Math.min(parent.width, parent.height)

            width: size
            height: size
            anchors.centerIn: parent
            startAngle: 0
            sweep: 270
            lineWidth: Math.max(1.5, size / 10)
            roundCaps: true
            strokeColor: control.color

            RotationAnimation on rotation {
                running: control.running && control.visible
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
            }
        }
    }
}
