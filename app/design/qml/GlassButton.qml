import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import ZelkorPro

// The application's action button: an optional symbol (a busy spinner while `isRunning`) and
// a title in white on a rounded gradient of `color` with a coloured shadow. While running it
// ignores clicks. `fullWidth` stretches it across the width offered (in a layout; otherwise
// give it a width). `filled` asks for this solid style, which is the only one here.
// Emits clicked() when clicked or activated from the keyboard.
Item {
    id: button

    // Symbol name before the title; empty for none.
    property string icon
    property string title
    property color color: AppPalette.accent
    property bool isRunning: false
    property bool fullWidth: false
    property bool filled: false

    signal clicked()

    // The gradient runs from the tint deepened under the white title to darker still, so
    // the title reads at its palest end too.
    readonly property color faintestFill: DesignStyle.filled(color)

    readonly property bool pressed: mouse.pressed

    function activate() {
        if (!isRunning) clicked()
    }

    Layout.fillWidth: fullWidth
    implicitWidth: row.implicitWidth + (fullWidth ? 0 : 40)
    implicitHeight: row.implicitHeight + 24
    activeFocusOnTab: !isRunning
    opacity: pressed ? 0.75 : 1

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: button.activate()
    Keys.onSpacePressed: button.activate()
    Keys.onReturnPressed: button.activate()
    Keys.onEnterPressed: button.activate()

    // The shadow (colour 0.3, radius 8, 4 down) from widening translucent layers.
    Repeater {
        model: 4
        Rectangle {
            required property int index
            readonly property real spread: (index + 1) * 2
            x: -spread
            y: 4 - spread
            width: button.width + 2 * spread
            height: button.height + 2 * spread
            radius: 12 + spread
            color: DesignStyle.withOpacity(button.color, 0.3 / 4)
        }
    }

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: button.width; y2: button.height
                GradientStop { position: 0; color: button.faintestFill }
                GradientStop { position: 1; color: Qt.darker(button.faintestFill, 1.2) }
            }
            PathSvg { path: DesignGeometry.roundedRectPath(0, 0, button.width, button.height, 12) }
        }
    }

    FocusRing {
        control: button
        radiusOfControl: 12
        visible: button.activeFocus
    }

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 10

        Item {
            visible: button.isRunning
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16

            ArcShape {
                anchors.fill: parent
                anchors.margins: 2
                startAngle: 0
                sweep: 270
                lineWidth: 2
                roundCaps: true
                strokeColor: "white"

                RotationAnimation on rotation {
                    running: button.isRunning && button.visible
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                }
            }
        }

        SymbolIcon {
            visible: !button.isRunning && button.icon.length > 0
            name: button.icon
            size: DesignStyle.body * DesignStyle.symbolScale
            color: "white"
        }

        Text {
            text: button.title
            textFormat: Text.PlainText
            font.pixelSize: DesignStyle.body
            font.weight: Font.DemiBold
            color: "white"
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: !button.isRunning
        onClicked: button.activate()
    }
}
