import QtQuick
import ZelkorPro

// A small filled line chart of `values` (oldest first) across the whole width, with a dot on
// the latest value; set its height for the chart's height. Fewer than two values draw
// nothing. All of it is painted by one item from the values alone: nothing is worked out
// in script when a value arrives.
Item {
    id: chart

    property list<real> values
    property color color: AppPalette.accent

    implicitHeight: 40

    // Reaches past the chart so that the round ends of the line and the dot on the
    // newest value, which stick out a little, are not cut.
    SparklineStroke {
        margin: 3
        x: -margin
        y: -margin
        width: chart.width + 2 * margin
        height: chart.height + 2 * margin
        values: chart.values
        lineColor: DesignStyle.withOpacity(chart.color, 0.95)
        fillTopColor: DesignStyle.withOpacity(chart.color, 0.26)
        fillBottomColor: DesignStyle.withOpacity(chart.color, 0)
        dotColor: chart.color
    }
}
