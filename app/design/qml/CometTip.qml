import QtQuick
import ZelkorPro

// The glowing head of the arc gauge's progress: a soft halo, a coloured disc and a white
// core, sitting `radius` from the item's position (place the item at the gauge's centre, size
// 0) in the direction `angle` (degrees, 0° at 3 o'clock, clockwise).
Item {
    id: tip

    property color color: AppPalette.accent
    property real angle: 270
    property real radius: 100

    rotation: angle - 270

    SoftCircle {
        x: -width / 2
        y: -tip.radius - height / 2
        diameter: 34
        blur: 6
        color: DesignStyle.withOpacity(tip.color, 0.35)
    }

    Rectangle {
        x: -7
        y: -tip.radius - 7
        width: 14
        height: 14
        radius: 7
        color: DesignStyle.withOpacity(tip.color, 0.85)
    }

    Rectangle {
        x: -3.2
        y: -tip.radius - 3.2
        width: 6.4
        height: 6.4
        radius: 3.2
        color: "white"
    }
}
