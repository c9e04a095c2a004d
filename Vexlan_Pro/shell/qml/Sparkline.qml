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

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        // The line and the dot reach a little past the top and bottom.
        layer.sourceRect: Qt.rect(-4, -4, width + 8, height + 8)

        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: 0; y2: chart.height
                GradientStop { position: 0; color: DesignStyle.withOpacity(chart.color, 0.26) }
                GradientStop { position: 1; color: DesignStyle.withOpacity(chart.color, 0) }
            }
            PathPolyline { path: DesignGeometry.sparklineArea(chart.points, chart.height) }
        }

        ShapePath {
            strokeWidth: 2
            strokeColor: DesignStyle.withOpacity(chart.color, 0.95)
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathPolyline { path: chart.points }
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
