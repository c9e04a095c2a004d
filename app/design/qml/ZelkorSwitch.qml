import QtQuick
import QtQuick.Controls
import ZelkorPro

// The switch of every screen and of the tray panel: a pill track filled with the accent
// colour when on, and a grey track with an outline when off, so the two states differ by
// more than the knob's side. A title, when set, is drawn as plain text after the track.
Switch {
    id: control

    property bool small: false

    readonly property real trackWidth: small ? 30 : 38
    readonly property real trackHeight: small ? 18 : 22

    padding: 0
    spacing: 8
    focusPolicy: Qt.StrongFocus

    indicator: Rectangle {
        id: track
        // A switch that cannot act keeps its two states apart without fading: on is a
        // solid grey pill, off the outlined pale track; its title dims to a colour that
        // still reads.
        implicitWidth: control.trackWidth
        implicitHeight: control.trackHeight
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked && !control.enabled ? DesignStyle.dimmed
             : control.checked ? (control.down ? Qt.darker(AppPalette.accent, 1.15)
                                               : control.hovered ? Qt.darker(AppPalette.accent, 1.06) : AppPalette.accent)
                               : AppPalette.dark ? Qt.rgba(1, 1, 1, control.hovered ? 0.22 : 0.16)
                                                 : Qt.rgba(0, 0, 0, control.hovered ? 0.16 : 0.10)
        border.width: control.checked ? 0 : 1
        border.color: {
            DesignStyle.primary;  // the outline follows the appearance
            return DesignStyle.outlineOn(AppPalette.dark ? "#1E1E1E" : "#F5F5F5");
        }

        // The keyboard focus ring, outside the track so it never hides the state.
        FocusRing {
            control: control
            radiusOfControl: parent.height / 2
        }

        Rectangle {
            id: knob
            readonly property real inset: 2
            width: (control.down ? track.height * 1.2 : track.height) - 2 * inset
            height: track.height - 2 * inset
            radius: height / 2
            y: inset
            function place() { return control.checked ? track.width - width - inset : inset }
            x: place()
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.18)

            // Hidden, a switch set by the model stands at its place at once.
            Behavior on x {
                enabled: !DesignStyle.reduceMotion && control.visible
                onEnabledChanged: if (!enabled) knob.x = Qt.binding(() => knob.place())
                NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
            }
        }
    }

    contentItem: Text {
        leftPadding: control.text.length > 0 ? control.indicator.width + control.spacing : control.indicator.width
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.enabled ? DesignStyle.primary : DesignStyle.dimmed
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
