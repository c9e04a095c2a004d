import QtQuick
import QtQuick.Shapes
import ZelkorPro

// A small filled line chart of `values` (oldest first) across the whole width, with a dot on
// the latest value; set its height for the chart's height. Fewer than two values draw
// nothing.
Item {
    id: chart

    property list<real> values
    property color color: AppPalette.accent

    readonly property var points: DesignGeometry.sparklinePoints(values, width, height)

    implicitHeight: 40

    // Reaches past the chart so that the multisampled layer keeps the round ends of the
    // line, which stick out a little.
    Shape {
        id: shape

        readonly property real margin: 2
        readonly property var linePoints: chart.points.map(p => Qt.point(p.x + margin, p.y + margin))

        x: -margin
        y: -margin
        width: chart.width + 2 * margin
        height: chart.height + 2 * margin
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: shape.margin
                x2: 0; y2: chart.height + shape.margin
                GradientStop { position: 0; color: DesignStyle.withOpacity(chart.color, 0.26) }
                GradientStop { position: 1; color: DesignStyle.withOpacity(chart.color, 0) }
            }
            PathPolyline { path: DesignGeometry.sparklineArea(shape.linePoints, chart.height + shape.margin) }
        }

        ShapePath {
            strokeWidth: 2
            strokeColor: DesignStyle.withOpacity(chart.color, 0.95)
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathPolyline { path: shape.linePoints }
        }
    }

    Rectangle {
        readonly property var last: chart.points.length > 0 ? chart.points[chart.points.length - 1] : Qt.point(0, 0)
        visible: chart.points.length > 0
        x: last.x - 2.5
        y: last.y - 2.5
        width: 5
        height: 5
        radius: 2.5
        color: chart.color
    }
}
