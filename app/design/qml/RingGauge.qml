import QtQuick
import ZelkorPro

// A circular progress ring in a `size` × `size` frame: the track, the progress arc from the
// top clockwise (clamped to 0...1) in a gradient from `color` to `gradientEndColor`, and an
// optional second segment that starts where the progress ends. Items declared inside are
// centred in the ring. Strokes lie on the circle that fills the frame, half outside it.
Item {
    id: ring

    property real value: 0
    property real size: 80
    property real lineWidth: 8
    property color color: AppPalette.accent
    // End colour of the progress gradient; undefined for `color` at 0.6 opacity.
    property var gradientEndColor
    property color trackColor: DesignStyle.withOpacity(DesignStyle.primary, 0.1)
    // Fraction of the second segment; undefined for none.
    property var overlayValue
    property color overlayColor: AppPalette.warning
    default property alias center: centerContent.data

    readonly property bool hasOverlay: overlayValue !== undefined && overlayValue !== null
    // The eased value, set once per whole pixel the arc's end moves.
    readonly property real shownValue: ease.value
    readonly property real goal: DesignGeometry.clampUnit(value)
    readonly property real overlayGoal: hasOverlay ? DesignGeometry.clampUnit(overlayValue) : 0
    // The eased second segment, like the value set once per whole pixel it moves.
    readonly property real shownOverlay: overlayEase.value
    // What the arcs draw: the eased value in whole pixels along the ring. A step of an ease
    // that moves the arc's end by less than a pixel then changes nothing and draws no frame
    // (an ease of a few pixels would otherwise repaint the ring on every step of it).
    readonly property real circumference: Math.PI * size
    readonly property real drawnValue: circumference > 0 ? Math.round(shownValue * circumference) / circumference : shownValue

    implicitWidth: size
    implicitHeight: size

    // The arc eases to a new value; a move of less than about a pixel along the ring is
    // made at once, so that a live reading that barely changes does not redraw the
    // window for the length of an animation every sample.
    // The second segment eases the same way as the value.
    function follow(pixelEase, target) {
        if (DesignStyle.reduceMotion || !ring.visible || Math.abs(target - pixelEase.value) * circumference < 1.5)
            pixelEase.jumpTo(target)
        else
            pixelEase.moveTo(target)
    }
    onGoalChanged: follow(ease, goal)
    onOverlayGoalChanged: follow(overlayEase, overlayGoal)
    Component.onCompleted: {
        ease.jumpTo(goal)
        overlayEase.jumpTo(overlayGoal)
    }

    PixelEase {
        id: ease
        // It moves after every sample: two frames for each move (most of the way with the
        // sample, the rest on the next step all eases share), not one per pixel.
        steps: 2
        shown: ring.visible
        duration: 200
        bezierCurve: DesignStyle.easeOut
        pixelsPerUnit: ring.circumference
    }

    PixelEase {
        id: overlayEase
        // It moves after every sample: two frames for each move (most of the way with the
        // sample, the rest on the next step all eases share), not one per pixel.
        steps: 2
        shown: ring.visible
        duration: 200
        bezierCurve: DesignStyle.easeOut
        pixelsPerUnit: ring.circumference
    }

    ArcShape {
        anchors.centerIn: parent
        width: ring.size
        height: ring.size
        lineWidth: ring.lineWidth
        strokeColor: ring.trackColor
    }

    // Drawn from the top with the gradient's line turned a quarter back with it (from the
    // bottom-left to the top-right corner). Not an item turned by `rotation`: the software
    // renderer would draw a turned image through a general transform on every frame.
    ArcShape {
        anchors.centerIn: parent
        width: ring.size
        height: ring.size
        startAngle: -90
        sweep: ring.drawnValue * 360
        lineWidth: ring.lineWidth
        gradientStroke: true
        gradientStart: Qt.point(0, height)
        gradientEnd: Qt.point(width, 0)
        gradientStartColor: ring.color
        gradientEndColor: ring.gradientEndColor !== undefined && ring.gradientEndColor !== null
            ? ring.gradientEndColor : DesignStyle.withOpacity(ring.color, 0.6)
    }

    ArcShape {
        visible: ring.hasOverlay
        anchors.centerIn: parent
        width: ring.size
        height: ring.size
        startAngle: DesignGeometry.ringOverlayRotation(ring.drawnValue)
        sweep: ring.shownOverlay * 360
        lineWidth: ring.lineWidth
        strokeColor: DesignStyle.withOpacity(ring.overlayColor, 0.85)
    }

    Item {
        id: centerContent
        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
    }
}
