import QtQuick
import QtQuick.Controls
import ZelkorPro

// The check box of list rows: its empty box keeps a 3:1 contrast against the row it
// sits on (`rowColor`, which may be translucent over the window) in either appearance.
CheckBox {
    id: box

    property color rowColor: "transparent"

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

        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: 6
            color: "transparent"
            border.width: 2
            border.color: AppPalette.accent
            opacity: 0.6
            visible: box.visualFocus
        }

        SymbolIcon {
            anchors.centerIn: parent
            visible: box.checked
            name: "checkmark"
            size: 12
            color: "white"
        }
    }
}
