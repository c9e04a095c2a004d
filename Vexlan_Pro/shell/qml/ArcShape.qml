import QtQuick
import QtQuick.Shapes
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

    // The shape reaches past the item by the line width so that its multisampled layer,
    // which cannot draw outside the shape, keeps the outer half of the line.
    Shape {
        id: shape

        readonly property real margin: Math.ceil(arc.lineWidth)
        readonly property real centerX: arc.width / 2 + margin
        readonly property real centerY: arc.height / 2 + margin

        x: -margin
        y: -margin
        width: arc.width + 2 * margin
        height: arc.height + 2 * margin
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeWidth: arc.lineWidth
            strokeColor: !arc.gradientStroke && arc.sweep > 0 ? arc.strokeColor : "transparent"
            fillColor: "transparent"
            capStyle: arc.roundCaps ? ShapePath.RoundCap : ShapePath.FlatCap
            PathAngleArc {
                centerX: shape.centerX
                centerY: shape.centerY
                radiusX: arc.radius
                radiusY: arc.radius
                startAngle: arc.startAngle
                sweepAngle: arc.gradientStroke ? 0 : Math.min(Math.max(arc.sweep, 0), 360)
            }
        }

        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillRule: ShapePath.WindingFill
            fillGradient: LinearGradient {
                x1: arc.gradientStart.x + shape.margin
                y1: arc.gradientStart.y + shape.margin
                x2: arc.gradientEnd.x + shape.margin
                y2: arc.gradientEnd.y + shape.margin
                GradientStop { position: 0; color: arc.gradientStartColor }
                GradientStop { position: 1; color: arc.gradientEndColor }
            }
            PathSvg {
                path: !arc.gradientStroke ? ""
                    : DesignGeometry.strokedArcPath(shape.centerX, shape.centerY, arc.radius,
                                                    arc.startAngle, arc.sweep, arc.lineWidth)
            }
        }
    }
}
