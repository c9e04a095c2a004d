import QtQuick
import QtQuick.Controls
import ZelkorPro

// A choice among a few: a round well that fills with the accent and a white dot when
// chosen, its title in plain text after it. The empty well keeps a 3:1 outline on the
// row it sits on (`rowColor`); the arrows move between the choices of one group.
RadioButton {
    id: control

    property color rowColor: "transparent"

    font.pixelSize: 12
    spacing: 6
    focusPolicy: Qt.StrongFocus

    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        x: control.mirrored ? control.width - width - control.rightPadding : control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: width / 2
        color: control.checked ? (control.down ? Qt.darker(AppPalette.accent, 1.12) : AppPalette.accent) : "transparent"
        border.width: control.checked ? 0 : 1.5
        border.color: {
            DesignStyle.primary;  // the outline follows the appearance
            return DesignStyle.outlineOn(control.rowColor);
        }
        opacity: control.enabled ? 1 : 0.5

        Rectangle {
            anchors.centerIn: parent
            width: 6
            height: 6
            radius: 3
            color: "white"
            visible: control.checked
        }

        FocusRing {
            control: control
            radiusOfControl: parent.width / 2
        }
    }

    contentItem: Text {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.enabled ? DesignStyle.primary : DesignStyle.dimmed
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
