import QtQuick
import QtQuick.Shapes
import ZelkorPro

// The round start button (108 × 108, clickable within its circle only): an accent disc
// reading "GO" before the first run and "AGAIN" after one, and a dark disc with a red stop
// square and a pulsing ring while running. Emits clicked() when clicked or activated from the
// keyboard; the caller owns the run and sets `state` as it goes.
Item {
    id: button

    // A GoButtonState value. Shadows Item.state, which this button does not use.
    property int state: GoButtonState.Idle

    signal clicked()

    // Set when the state changes, not on appearance: the ring pulses only in a run that
    // started while the button was shown.
    property bool pulsing: false
    readonly property bool running: state === GoButtonState.Running
    readonly property bool pressed: mouse.pressed

    // Compares `state` itself: `running` may not have caught up when this handler runs.
    onStateChanged: pulsing = state === GoButtonState.Running
    // Runs after the initial `state` was set, which must not count as a change.
    Component.onCompleted: pulsing = false

    implicitWidth: 108
    implicitHeight: 108
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: running ? "" : state === GoButtonState.Again ? qsTr("AGAIN") : qsTr("GO")
    Accessible.onPressAction: button.clicked()
    Keys.onSpacePressed: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    Item {
        id: face
        anchors.centerIn: parent
        width: 108
        height: 108
        // Pressed, the face gives way a little; fading it would fade its white label too.
        scale: button.pressed ? 0.95 : 1

        // Running: the ring, the dark disc and the stop square.
        ArcShape {
            id: ring
            visible: button.running
            anchors.fill: parent
            lineWidth: 4
            strokeColor: DesignStyle.withOpacity(AppPalette.danger, 0.25)
            scale: button.pulsing ? 1.12 : 0.95
            opacity: button.pulsing ? 0 : 1
        }

        SequentialAnimation {
            running: button.running && button.pulsing && !DesignStyle.reduceMotion && button.visible
            loops: Animation.Infinite
            onStopped: {
                ring.scale = Qt.binding(() => button.pulsing ? 1.12 : 0.95)
                ring.opacity = Qt.binding(() => button.pulsing ? 0 : 1)
            }

            ParallelAnimation {
                NumberAnimation {
                    target: ring
                    property: "scale"
                    from: 0.95
                    to: 1.12
                    duration: 1200
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: DesignStyle.easeOut
                }
                NumberAnimation {
                    target: ring
                    property: "opacity"
                    from: 1
                    to: 0
                    duration: 1200
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: DesignStyle.easeOut
                }
            }
        }

        Shape {
            visible: button.running
            anchors.centerIn: parent
            width: 92
            height: 92
            layer.enabled: true
            layer.samples: 4

            ShapePath {
                strokeWidth: -1
                strokeColor: "transparent"
                fillGradient: RadialGradient {
                    centerX: 46; centerY: 46; centerRadius: 46
                    focalX: 46; focalY: 46
                    GradientStop { position: 0; color: Qt.rgba(0.18, 0.18, 0.18, 1) }
                    GradientStop { position: 1; color: Qt.rgba(0.09, 0.09, 0.09, 1) }
                }
                PathAngleArc {
                    centerX: 46; centerY: 46; radiusX: 46; radiusY: 46
                    startAngle: 0; sweepAngle: 360
                }
            }
        }

        Rectangle {
            visible: button.running
            anchors.centerIn: parent
            width: 26
            height: 26
            radius: 6
            color: AppPalette.danger
        }

        // Idle and again: the accent disc with its shadow and the label.
        SoftCircle {
            visible: !button.running
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 5
            diameter: 92
            blur: 14
            color: DesignStyle.withOpacity(AppPalette.accent, 0.32)
        }

        Shape {
            visible: !button.running
            anchors.centerIn: parent
            width: 92
            height: 92
            layer.enabled: true
            layer.samples: 4

            ShapePath {
                strokeWidth: -1
                strokeColor: "transparent"
                // The accent deepened under the white label wherever the gradient runs,
                // so "AGAIN" reads at 4.5:1 on the lightest part of the disc.
                fillGradient: LinearGradient {
                    x1: 0; y1: 0
                    x2: 92; y2: 92
                    GradientStop { position: 0; color: Qt.darker(DesignStyle.filled(AppPalette.accent), 1.06) }
                    GradientStop { position: 0.5; color: DesignStyle.filled(AppPalette.accent) }
                    GradientStop { position: 1; color: Qt.darker(DesignStyle.filled(AppPalette.accent), 1.1) }
                }
                PathAngleArc {
                    centerX: 46; centerY: 46; radiusX: 46; radiusY: 46
                    startAngle: 0; sweepAngle: 360
                }
            }

            // On the disc it is drawn on.
            Text {
                anchors.centerIn: parent
                text: button.state === GoButtonState.Again ? qsTr("AGAIN") : qsTr("GO")
                textFormat: Text.PlainText
                font.pixelSize: button.state === GoButtonState.Again ? 15 : 26
                font.weight: Font.ExtraBold
                font.letterSpacing: 1
                color: "white"
            }
        }
    }

    Rectangle {
        anchors.centerIn: parent
        width: 98
        height: 98
        radius: 49
        objectName: "focusRing"
        visible: button.activeFocus
        color: "transparent"
        border.width: 2
        // Around the accent disc: the ring of accent-filled controls.
        border.color: DesignStyle.focusRingOnAccent
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        containmentMask: QtObject {
            function contains(point: point): bool {
                const dx = point.x - mouse.width / 2
                const dy = point.y - mouse.height / 2
                return dx * dx + dy * dy <= (mouse.width / 2) * (mouse.width / 2)
            }
        }
        onClicked: button.clicked()
    }
}
