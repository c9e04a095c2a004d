import QtQuick
import QtQuick.Shapes
import ZelkorPro

// A line along the arc of the largest circle that fits the item, from `startAngle` through
// `sweep` degrees clockwise (0° at 3 o'clock). Stroked in `strokeColor`, or, when `gradient`
// is set, filled with that gradient (then always with round caps). A sweep of 0 or less draws
// nothing. The line is centred on the circle, so half of it lies outside the item.
Shape {
    id: arc

    property real startAngle: 0
    property real sweep: 360
    property real lineWidth: 1
    property color strokeColor: "white"
    property bool roundCaps: false
    // A gradient in the item's coordinates; null for a plain stroke.
    property ShapeGradient gradient: null

    readonly property real radius: Math.min(width, height) / 2
    readonly property real margin: Math.ceil(lineWidth)

    // Multisampled for smooth edges; the layer reaches past the item so the outer half of the
    // line is kept.
    layer.enabled: true
    layer.samples: 4
    layer.sourceRect: Qt.rect(-margin, -margin, width + 2 * margin, height + 2 * margin)

    ShapePath {
        strokeWidth: arc.lineWidth
        strokeColor: arc.gradient === null && arc.sweep > 0 ? arc.strokeColor : "transparent"
        fillColor: "transparent"
        capStyle: arc.roundCaps ? ShapePath.RoundCap : ShapePath.FlatCap
        PathAngleArc {
            centerX: arc.width / 2
            centerY: arc.height / 2
            radiusX: arc.radius
            radiusY: arc.radius
            startAngle: arc.startAngle
            sweepAngle: arc.gradient === null ? Math.min(Math.max(arc.sweep, 0), 360) : 0
        }
    }

    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillRule: ShapePath.WindingFill
        fillGradient: arc.gradient
        PathSvg {
            path: arc.gradient === null ? ""
                : DesignGeometry.strokedArcPath(arc.width / 2, arc.height / 2, arc.radius,
                                                arc.startAngle, arc.sweep, arc.lineWidth)
        }
    }
}
