import QtQuick
import QtQuick.Controls
import ZelkorPro

// An entry of a ZelkorMenu. Its title is always drawn as plain text, so a name from
// outside (a process's name, a choice a model supplies) is never read as markup. The
// entry under the pointer or the keyboard is filled with the accent; a checkable entry
// shows a tick when checked.
MenuItem {
    id: control

    readonly property color foreground: highlighted ? "white" : enabled ? DesignStyle.primary : DesignStyle.dimmed

    font.pixelSize: 12
    leftPadding: 24
    rightPadding: 12
    topPadding: 4
    bottomPadding: 4
    spacing: 6
    // The tick lives in the leading padding, for checkable and plain entries alike.
    indicator: SymbolIcon {
        x: control.mirrored ? control.width - width - 7 : 7
        anchors.verticalCenter: parent.verticalCenter
        visible: control.checked
        name: "checkmark"
        size: 10
        color: control.foreground
    }
    arrow: SymbolIcon {
        x: control.mirrored ? 7 : control.width - width - 7
        anchors.verticalCenter: parent.verticalCenter
        visible: control.subMenu
        name: control.mirrored ? "chevron.left" : "chevron.right"
        size: 10
        color: control.foreground
    }

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.foreground
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 22
        radius: 4
        color: control.highlighted ? DesignStyle.filled(AppPalette.accent) : "transparent"
    }
}
