import QtQuick
import ZelkorPro

// A line along the arc of the largest circle that fits the item, from `startAngle` through
// `sweep` degrees clockwise (0° at 3 o'clock). Stroked in `strokeColor`, or, with
// `gradientStroke`, filled with a linear gradient from `gradientStartColor` at `gradientStart`
// to `gradientEndColor` at `gradientEnd` (item coordinates; then always with round caps).
// A sweep of 0 or less draws nothing. The line is centred on the circle, so half of it lies
// outside the item.
Item {
    id: arc

    property real startAngle: 0
    property real sweep: 360
    property real lineWidth: 1
    property color strokeColor: "white"
    property bool roundCaps: false
    property bool gradientStroke: false
    property color gradientStartColor: strokeColor
    property color gradientEndColor: strokeColor
    property point gradientStart: Qt.point(0, 0)
    property point gradientEnd: Qt.point(width, height)

    readonly property real radius: Math.min(width, height) / 2

    // The line reaches past the item by its width, half of it outside the circle.
    ArcStroke {
        readonly property real margin: Math.ceil(arc.lineWidth)

        x: -margin
        y: -margin
        width: arc.width + 2 * margin
        height: arc.height + 2 * margin
        centerX: arc.width / 2 + margin
        centerY: arc.height / 2 + margin
        radius: arc.radius
        startAngle: arc.startAngle
        sweep: arc.sweep
        lineWidth: arc.lineWidth
        strokeColor: arc.strokeColor
        roundCaps: arc.roundCaps
        gradientStroke: arc.gradientStroke
        gradientStartColor: arc.gradientStartColor
        gradientEndColor: arc.gradientEndColor
        gradientStart: Qt.point(arc.gradientStart.x + margin, arc.gradientStart.y + margin)
        gradientEnd: Qt.point(arc.gradientEnd.x + margin, arc.gradientEnd.y + margin)
    }
}
