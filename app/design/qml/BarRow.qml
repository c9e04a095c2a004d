import QtQuick
import QtQuick.Layouts
import ZelkorPro

// One labelled bar: the label in a column `labelWidth` wide (86 unless the owner widens it), a capsule bar 18 tall filled to
// `fraction` (clamped to 0...1) that takes the rest of the width, and an optional value in a
// column `valueWidth` wide (64 unless the owner aligns its rows wider) that grows to fit a
// longer value rather than cut it. A highlighted row fills its bar with the accent gradient (ignoring `color`)
// and shows its value in the primary colour.
RowLayout {
    id: row

    property string label
    // Value text; empty for none.
    property string value
    property real fraction: 0
    property color color: AppPalette.cpu
    property bool highlighted: false
    property bool dimLabel: false
    // The value column's width when the value fits in it.
    property real valueWidth: 64
    // The label column's width; a list of rows widens it together so no label is cut.
    property real labelWidth: 86

    // The fill's eased fraction, set once per whole pixel the fill's end moves.
    readonly property real shownFraction: spring.value
    readonly property real goal: DesignGeometry.clampUnit(fraction)

    spacing: 10

    // The fill follows `fraction` with a spring. A move of less than about a pixel is
    // made at once: live screens nudge every bar each second, and animating moves no one
    // can see would keep the window redrawing for most of every second. For the same
    // reason the spring counts as settled once the rest of its way is under half a pixel
    // (its long tail would otherwise redraw the window for most of a second to move the
    // fill by less than a pixel).
    function follow() {
        const distance = Math.abs(goal - shownFraction) * bar.width
        if (DesignStyle.reduceMotion || !row.visible || distance < 1.5) {
            spring.jumpTo(goal)
            return
        }
        const tolerance = Math.max(0.001, 0.5 / distance)
        spring.duration = DesignStyle.springDuration(0.6, 0.9, tolerance)
        spring.bezierCurve = DesignStyle.springCurve(0.6, 0.9, tolerance)
        spring.moveTo(goal)
    }
    onGoalChanged: follow()
    Component.onCompleted: spring.jumpTo(goal)

    PixelEase {
        id: spring
        // It moves after every sample: two frames for each move (most of the way with the
        // sample, the rest on the next step all eases share), not one per pixel.
        steps: 2
        shown: row.visible
        pixelsPerUnit: bar.width
    }

    Text {
        Layout.preferredWidth: row.labelWidth
        text: row.label
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font.pixelSize: 12
        font.weight: Font.Medium
        color: row.dimLabel ? DesignStyle.dimmed : DesignStyle.secondary  // both read at 4.5:1 as drawn
    }

    Item {
        id: bar
        Layout.fillWidth: true
        Layout.preferredHeight: 18

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: DesignStyle.withOpacity(DesignStyle.primary, 0.06)
        }

        Rectangle {
            visible: width > 0
            // Whole pixels, as the software renderer draws it: a spring step that moves the
            // fill by less than that changes nothing and so draws no frame.
            width: Math.round(Math.max(bar.width, 0) * Math.min(Math.max(row.shownFraction, 0), 1))
            height: bar.height
            radius: Math.min(width, height) / 2
            color: row.color
            gradient: row.highlighted ? accentGradient : null

            Gradient {
                id: accentGradient
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: AppPalette.accent }
                GradientStop { position: 1; color: DesignStyle.withOpacity(AppPalette.accent, 0.65) }
            }
        }
    }

    Text {
        id: valueText
        objectName: "barValue"
        visible: row.value.length > 0
        Layout.preferredWidth: Math.max(row.valueWidth, implicitWidth)
        text: row.value
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignRight
        maximumLineCount: 1
        font.pixelSize: 13
        font.weight: Font.Bold
        color: row.highlighted ? DesignStyle.primary : DesignStyle.secondary
    }
}
