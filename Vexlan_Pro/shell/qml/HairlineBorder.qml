import QtQuick
import QtQuick.Shapes

// A 0.5 px border drawn inside a rounded rectangle of the item's size, white fading from
// topOpacity at the top edge to bottomOpacity at the bottom edge. Place it over the
// shape it borders (anchors.fill).
Shape {
    id: border

    property real radius: 20
    property real topOpacity: 0.14
    property real bottomOpacity: 0.05
    readonly property real lineWidth: 0.5

    // The border is the ring between the outline and the outline inset by the line width,
    // so the line stays inside the frame and can take a gradient fill.
    function roundedRect(x, y, w, h, r) {
        const cr = Math.max(0, Math.min(r, w / 2, h / 2))
        return "M " + (x + cr) + " " + y
            + " L " + (x + w - cr) + " " + y
            + " A " + cr + " " + cr + " 0 0 1 " + (x + w) + " " + (y + cr)
            + " L " + (x + w) + " " + (y + h - cr)
            + " A " + cr + " " + cr + " 0 0 1 " + (x + w - cr) + " " + (y + h)
            + " L " + (x + cr) + " " + (y + h)
            + " A " + cr + " " + cr + " 0 0 1 " + x + " " + (y + h - cr)
            + " L " + x + " " + (y + cr)
            + " A " + cr + " " + cr + " 0 0 1 " + (x + cr) + " " + y + " Z"
    }

    antialiasing: true
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillRule: ShapePath.OddEvenFill
        fillGradient: LinearGradient {
            x1: 0; y1: 0
            x2: 0; y2: border.height
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, border.topOpacity) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, border.bottomOpacity) }
        }
        PathSvg {
            path: border.width <= 2 * border.lineWidth || border.height <= 2 * border.lineWidth ? ""
                : border.roundedRect(0, 0, border.width, border.height, border.radius) + " "
                  + border.roundedRect(border.lineWidth, border.lineWidth,
                                       border.width - 2 * border.lineWidth, border.height - 2 * border.lineWidth,
                                       border.radius - border.lineWidth)
        }
    }
}
