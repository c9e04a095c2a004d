import QtQuick
import QtQuick.Controls
import ZelkorPro

// The small round cross that ends a process from a row of the tray panel; it turns red
// while the pointer is over it. The row decides what a click does.
AbstractButton {
    // Shown when Tab, not a click, brings the focus here.
    FocusRing {
        radiusOfControl: 8
    }

    id: button

    property string name
    signal triggered()

    implicitWidth: 16
    implicitHeight: 16
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: DesignStyle.pressByKey(button)
    Keys.onEnterPressed: DesignStyle.pressByKey(button)
    onClicked: triggered()

    background: Rectangle {
        radius: width / 2
        color: button.hovered ? AppPalette.red : DesignStyle.primary
        opacity: button.hovered ? 0.18 : 0.09
    }
    contentItem: SymbolIcon {
        name: "xmark"
        size: 10
        font.bold: true
        color: button.hovered ? DesignStyle.readableOnWindow(AppPalette.red) : DesignStyle.secondary
    }

    ToolTip.visible: hovered
    ToolTip.delay: 500
    ToolTip.text: qsTr("关闭应用: ") + name
}
