import QtQuick
import QtQuick.Shapes

// Google's four-colour G, drawn from its outlines in a 272-unit design square and scaled
// to the smaller side of the frame it is given (top-left aligned, never stretched).
Item {
    id: glyph

    readonly property real side: Math.min(width, height)
    readonly property real unit: side / 272

    Accessible.ignored: true
    implicitWidth: 18
    implicitHeight: 18

    Shape {
        width: 272
        height: 272
        scale: glyph.unit
        transformOrigin: Item.TopLeft
        antialiasing: true
        layer.enabled: false

        // Blue: crossbar and right arc.
        ShapePath {
            fillColor: "#4285F4"
            strokeColor: "transparent"
            fillRule: ShapePath.WindingFill
            startX: 260.9; startY: 139.1
            PathCubic { x: 251.9; y: 115.5; control1X: 260.9; control1Y: 130.0; control2X: 257.9; control2Y: 122.0 }
            PathLine { x: 139.5; y: 115.5 }
            PathLine { x: 139.5; y: 161.0 }
            PathLine { x: 204.0; y: 161.0 }
            PathCubic { x: 180.0; y: 196.5; control1X: 201.0; control1Y: 176.0; control2X: 192.0; control2Y: 188.5 }
            PathLine { x: 218.0; y: 229.4 }
            PathCubic { x: 260.9; y: 139.1; control1X: 244.0; control1Y: 205.0; control2X: 260.9; control2Y: 176.0 }
        }
        // Green: lower arc.
        ShapePath {
            fillColor: "#34A853"
            strokeColor: "transparent"
            fillRule: ShapePath.WindingFill
            startX: 27.5; startY: 203.0
            PathCubic { x: 139.5; y: 272.0; control1X: 48.0; control1Y: 244.0; control2X: 90.5; control2Y: 272.0 }
            PathCubic { x: 222.7; y: 231.0; control1X: 173.0; control1Y: 272.0; control2X: 201.0; control2Y: 258.0 }
            PathLine { x: 180.0; y: 196.5 }
            PathCubic { x: 139.5; y: 208.0; control1X: 169.0; control1Y: 203.5; control2X: 156.0; control2Y: 208.0 }
            PathCubic { x: 69.2; y: 170.7; control1X: 107.0; control1Y: 208.0; control2X: 79.5; control2Y: 192.0 }
            PathLine { x: 27.5; y: 203.0 }
        }
        // Yellow: left arc.
        ShapePath {
            fillColor: "#FBBC04"
            strokeColor: "transparent"
            fillRule: ShapePath.WindingFill
            startX: 69.2; startY: 170.7
            PathCubic { x: 69.2; y: 123.3; control1X: 64.0; control1Y: 155.5; control2X: 64.0; control2Y: 138.5 }
            PathLine { x: 27.5; y: 91.0 }
            PathCubic { x: 27.5; y: 203.0; control1X: 10.0; control1Y: 125.0; control2X: 9.5; control2Y: 168.0 }
            PathLine { x: 69.2; y: 170.7 }
        }
        // Red: upper arc.
        ShapePath {
            fillColor: "#EA4335"
            strokeColor: "transparent"
            fillRule: ShapePath.WindingFill
            startX: 139.5; startY: 56.0
            PathCubic { x: 189.0; y: 75.5; control1X: 158.5; control1Y: 56.0; control2X: 175.5; control2Y: 62.5 }
            PathLine { x: 223.3; y: 41.0 }
            PathCubic { x: 139.5; y: 3.0; control1X: 202.0; control1Y: 21.0; control2X: 173.0; control2Y: 3.0 }
            PathCubic { x: 27.5; y: 91.0; control1X: 90.5; control1Y: 3.0; control2X: 48.0; control2Y: 31.0 }
            PathLine { x: 69.2; y: 123.3 }
            PathCubic { x: 139.5; y: 56.0; control1X: 79.5; control1Y: 92.0; control2X: 107.0; control2Y: 56.0 }
        }
    }
}
