import QtQuick
import QtQuick.Shapes
import ZelkorPro

// A disc of `diameter` whose edge is blurred over `blur` on each side: the glow and shadow
// of round components (no graphical-effects module needed). Centre it on what it lights.
Shape {
    id: glow

    property real diameter: 10
    property real blur: 4
    property color color: "black"

    readonly property real outerRadius: diameter / 2 + blur

    width: 2 * outerRadius
    height: 2 * outerRadius
    antialiasing: true

    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillGradient: RadialGradient {
            centerX: glow.outerRadius
            centerY: glow.outerRadius
            centerRadius: glow.outerRadius
            focalX: glow.outerRadius
            focalY: glow.outerRadius
            GradientStop { position: 0; color: glow.color }
            GradientStop {
                position: Math.max(0, glow.diameter / 2 - glow.blur) / glow.outerRadius
                color: glow.color
            }
            GradientStop {
                position: (glow.diameter / 2) / glow.outerRadius
                color: DesignStyle.withOpacity(glow.color, 0.45)
            }
            GradientStop { position: 1; color: DesignStyle.withOpacity(glow.color, 0) }
        }
        PathAngleArc {
            centerX: glow.outerRadius
            centerY: glow.outerRadius
            radiusX: glow.outerRadius
            radiusY: glow.outerRadius
            startAngle: 0
            sweepAngle: 360
        }
    }
}
