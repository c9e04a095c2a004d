import QtQuick
import QtQuick.Shapes
import ZelkorPro

// The speedometer: one reading against a ladder of labelled stops, equally spaced on the dial
// whatever their numeric distance. Draws a glow, the track, the progress arc in a gradient
// from `activeColor` to `gradientEndColor` with a white head and a glowing tip, major and
// minor ticks, the stop labels, the needle and the hub; no digits of the reading itself.
// While `isIdle` nothing is lit and the needle rests grey at the start. The drawing is
// centred and not scaled: give the gauge room for `trackRadius` + 30 plus the labels (the
// implicit size does). A new reading springs the arcs, tip and needle along the dial.
Item {
    id: gauge

    property real value: 0
    property list<real> ladder: [0, 10, 100]
    property color activeColor: AppPalette.accent
    property color gradientEndColor: AppPalette.gradientEndColor(activeColor)
    // The unlit parts are drawn in the ink of the appearance: white on dark, black on light,
    // so the track and ticks show on either background.
    readonly property color ink: AppPalette.dark ? "white" : "black"
    function inked(alpha) { return Qt.rgba(ink.r, ink.g, ink.b, alpha) }
    property bool isIdle: false
    property real trackRadius: 100
    property real needleLength: 80
    property real startAngle: 135
    property real totalSweep: 270
    property int minorPerSegment: 4

    readonly property real progress: DesignGeometry.arcProgress(value, ladder, isIdle)
    readonly property real needleAngle: DesignGeometry.arcNeedleAngle(progress, startAngle, totalSweep)

    // The animated stand-ins of progress and needleAngle that everything moving is drawn from.
    property real shownProgress: progress
    readonly property real shownAngle: DesignGeometry.arcNeedleAngle(shownProgress, startAngle, totalSweep)

    readonly property real centerX: width / 2
    readonly property real centerY: height / 2
    readonly property real side: Math.min(width, height)

    implicitWidth: 2 * (trackRadius + 44)
    implicitHeight: implicitWidth

    // A Behavior turned off lets a move under way run to its end; a value written through
    // it then stops that move and stands at once. Hidden (a job still moving the reading),
    // the gauge so times nothing and shows the newest reading when seen again.
    Behavior on shownProgress {
        enabled: !DesignStyle.reduceMotion && gauge.visible
        onEnabledChanged: if (!enabled) gauge.shownProgress = Qt.binding(() => gauge.progress)
        NumberAnimation {
            duration: DesignStyle.springDuration(0.35, 0.85)
            easing.type: Easing.BezierSpline
            easing.bezierCurve: DesignStyle.springCurve(0.35, 0.85)
        }
    }

    // Glow disc over the whole square.
    Shape {
        x: gauge.centerX - gauge.side / 2
        y: gauge.centerY - gauge.side / 2
        width: gauge.side
        height: gauge.side

        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: gauge.side / 2; centerY: gauge.side / 2
                centerRadius: gauge.trackRadius
                focalX: gauge.side / 2; focalY: gauge.side / 2
                GradientStop { position: 0; color: gauge.inked(0.05) }
                GradientStop { position: 0.5; color: gauge.inked(0.018) }
                GradientStop { position: 1; color: gauge.inked(0) }
            }
            PathAngleArc {
                centerX: gauge.side / 2; centerY: gauge.side / 2
                radiusX: gauge.side / 2; radiusY: gauge.side / 2
                startAngle: 0; sweepAngle: 360
            }
        }
    }

    ArcShape {
        x: gauge.centerX - gauge.trackRadius
        y: gauge.centerY - gauge.trackRadius
        width: 2 * gauge.trackRadius
        height: 2 * gauge.trackRadius
        startAngle: gauge.startAngle
        sweep: gauge.totalSweep
        lineWidth: 10
        roundCaps: true
        strokeColor: gauge.inked(AppPalette.dark ? 0.07 : 0.09)
    }

    ArcShape {
        visible: !gauge.isIdle
        x: gauge.centerX - gauge.trackRadius
        y: gauge.centerY - gauge.trackRadius
        width: 2 * gauge.trackRadius
        height: 2 * gauge.trackRadius
        startAngle: gauge.startAngle
        sweep: gauge.totalSweep * Math.max(gauge.shownProgress, 0.001)
        lineWidth: 10
        gradientStroke: true
        gradientStartColor: gauge.activeColor
        gradientEndColor: gauge.gradientEndColor
        // Bottom-leading to top-trailing.
        gradientStart: Qt.point(0, height)
        gradientEnd: Qt.point(width, 0)
    }

    // The head: the last 9° of the lit arc in white.
    ArcShape {
        readonly property real from: Math.max(gauge.shownProgress - 9 / gauge.totalSweep, 0)
        readonly property real to: Math.max(gauge.shownProgress, 0.001)
        visible: !gauge.isIdle
        x: gauge.centerX - gauge.trackRadius
        y: gauge.centerY - gauge.trackRadius
        width: 2 * gauge.trackRadius
        height: 2 * gauge.trackRadius
        startAngle: gauge.startAngle + gauge.totalSweep * from
        sweep: gauge.totalSweep * (to - from)
        lineWidth: 10
        roundCaps: true
        strokeColor: Qt.rgba(1, 1, 1, 0.75)
    }

    CometTip {
        visible: !gauge.isIdle
        x: gauge.centerX
        y: gauge.centerY
        color: gauge.activeColor
        angle: gauge.shownAngle
        radius: gauge.trackRadius
    }

    Repeater {
        model: DesignGeometry.arcTickItems(gauge.ladder.length, gauge.startAngle, gauge.totalSweep,
                                           gauge.minorPerSegment)

        Rectangle {
            id: tick
            required property var modelData
            readonly property bool major: modelData.isMajor
            readonly property bool lit: !gauge.isIdle && modelData.angle <= gauge.needleAngle + 0.01
            readonly property real distance: gauge.trackRadius + 6 + height / 2
            readonly property real radians: modelData.angle * Math.PI / 180

            width: major ? 2.4 : 1.1
            height: major ? 12 : 6.5
            radius: width / 2
            antialiasing: true
            x: gauge.centerX + Math.cos(radians) * distance - width / 2
            y: gauge.centerY + Math.sin(radians) * distance - height / 2
            rotation: modelData.angle - 270
            // 10 px text: the colour drawn reads at 4.5:1 on the window, the phase colour
            // of a run moved toward the text colour where it is lighter than that.
            function litColor() {
                return lit ? DesignStyle.withOpacity(gauge.activeColor, major ? 0.9 : 0.5)
                           : gauge.inked(major ? 0.2 : 0.1)
            }
            color: litColor()

            Behavior on color {
                enabled: !DesignStyle.reduceMotion && gauge.visible
                onEnabledChanged: if (!enabled) tick.color = Qt.binding(() => tick.litColor())
                ColorAnimation {
                    duration: 250
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: DesignStyle.easeOut
                }
            }
        }
    }

    Repeater {
        model: DesignGeometry.arcLabelItems(gauge.ladder, gauge.startAngle, gauge.totalSweep)

        Text {
            id: stopLabel
            required property var modelData
            readonly property bool lit: !gauge.isIdle && modelData.angle <= gauge.needleAngle
            readonly property real radians: modelData.angle * Math.PI / 180

            x: gauge.centerX + Math.cos(radians) * (gauge.trackRadius + 30) - width / 2
            y: gauge.centerY + Math.sin(radians) * (gauge.trackRadius + 30) - height / 2
            text: modelData.text
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.DemiBold
            // 10 px text: the colour drawn reads at 4.5:1 on the window, the phase colour
            // of a run moved toward the text colour where it is lighter than that.
            function litColor() {
                return lit ? DesignStyle.readableOnWindow(gauge.activeColor) : DesignStyle.secondary
            }
            color: litColor()

            Behavior on color {
                enabled: !DesignStyle.reduceMotion && gauge.visible
                onEnabledChanged: if (!enabled) stopLabel.color = Qt.binding(() => stopLabel.litColor())
                ColorAnimation {
                    duration: 250
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: DesignStyle.easeOut
                }
            }
        }
    }

    // The needle turns about the centre; its base lies 2 below the centre.
    Item {
        x: gauge.centerX
        y: gauge.centerY
        rotation: gauge.shownAngle - 270

        GaugeNeedleShape {
            x: -7.5
            y: -(gauge.needleLength - 2)
            width: 15
            height: gauge.needleLength
            color: gauge.isIdle ? gauge.inked(0.3) : gauge.activeColor
        }
    }

    Rectangle {
        x: gauge.centerX - 9.5
        y: gauge.centerY - 9.5
        width: 19
        height: 19
        radius: 9.5
        color: AppPalette.dark ? Qt.rgba(0.09, 0.09, 0.09, 1) : Qt.rgba(0.97, 0.97, 0.97, 1)
        border.width: 1.5
        border.color: gauge.inked(0.3)
    }

    Rectangle {
        x: gauge.centerX - 3
        y: gauge.centerY - 3
        width: 6
        height: 6
        radius: 3
        color: gauge.isIdle ? gauge.inked(0.4) : gauge.activeColor
    }
}
