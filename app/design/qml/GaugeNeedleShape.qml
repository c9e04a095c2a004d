import QtQuick
import QtQuick.Shapes

// The arc gauge's needle: a triangle whose base is the item's bottom edge and whose point is
// the middle of its top edge, filled with `color`.
Shape {
    id: needle

    property color color: "white"

    layer.enabled: true
    layer.samples: 4

    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillColor: needle.color
        startX: 0
        startY: needle.height
        PathLine { x: needle.width / 2; y: 0 }
        PathLine { x: needle.width; y: needle.height }
        PathLine { x: 0; y: needle.height }
    }
}
