import QtQuick
import QtQuick.Controls
import ZelkorPro

// The check box of list rows and forms: its empty box keeps a 3:1 contrast against the
// row it sits on (`rowColor`, which may be translucent over the window) in either
// appearance; a title, when set, is drawn as plain text after the box.
CheckBox {
    id: box

    property color rowColor: "transparent"

    font.pixelSize: 12
    spacing: 6
    focusPolicy: Qt.StrongFocus

    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        x: box.leftPadding
        y: box.topPadding + (box.availableHeight - height) / 2
        radius: 4
        color: box.checked ? AppPalette.accent : "transparent"
        border.width: box.checked ? 0 : 1.5
        border.color: {
            DesignStyle.primary;  // the outline follows the appearance
            return DesignStyle.outlineOn(box.rowColor);
        }
        opacity: box.enabled ? 1 : 0.5

        FocusRing {
            control: box
            radiusOfControl: 3
        }

        SymbolIcon {
            anchors.centerIn: parent
            visible: box.checked
            name: "checkmark"
            size: 12
            color: "white"
        }
    }

    contentItem: Text {
        leftPadding: box.indicator && !box.mirrored ? box.indicator.width + box.spacing : 0
        rightPadding: box.indicator && box.mirrored ? box.indicator.width + box.spacing : 0
        text: box.text
        textFormat: Text.PlainText
        font: box.font
        color: box.enabled ? DesignStyle.primary : DesignStyle.dimmed
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
