import QtQuick
import ZelkorPro

// The ring around the active phase marker: from the dot it grows to 1.7 times its size
// while fading out, over and over (ease-out, 1.2 s). Each ring starts its pulse from the dot
// when it is created. With reduced motion it rests on the dot.
Item {
    id: pulse

    property color color: AppPalette.accent

    Rectangle {
        id: ring
        anchors.fill: parent
        // Centre the 1.5 line on the dot's edge, as a stroke of the circle would be.
        anchors.margins: -0.75
        radius: width / 2
        color: "transparent"
        border.width: 1.5
        border.color: DesignStyle.withOpacity(pulse.color, 0.5)
    }

    ParallelAnimation {
        running: !DesignStyle.reduceMotion && pulse.visible
        loops: Animation.Infinite

        NumberAnimation {
            target: ring
            property: "scale"
            from: 1
            to: 1.7
            duration: 1200
            easing.type: Easing.BezierSpline
            easing.bezierCurve: DesignStyle.easeOut
        }
        NumberAnimation {
            target: ring
            property: "opacity"
            from: 1
            to: 0
            duration: 1200
            easing.type: Easing.BezierSpline
            easing.bezierCurve: DesignStyle.easeOut
        }
    }
}
