import QtQuick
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

    // Reaches past the chart so that the round ends of the line, which stick out a
    // little, are not cut.
    SparklineStroke {
        margin: 2
        x: -margin
        y: -margin
        width: chart.width + 2 * margin
        height: chart.height + 2 * margin
        values: chart.values
        lineColor: DesignStyle.withOpacity(chart.color, 0.95)
        fillTopColor: DesignStyle.withOpacity(chart.color, 0.26)
        fillBottomColor: DesignStyle.withOpacity(chart.color, 0)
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
