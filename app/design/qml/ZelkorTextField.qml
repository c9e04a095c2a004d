import QtQuick
import QtQuick.Controls
import ZelkorPro

// The text field of every screen: a rounded, tinted box with a placeholder in the dimmed
// text colour and an accent ring while it has the keyboard focus. A search field sets
// `search`: a magnifying glass before the text and a clear button once there is some.
TextField {
    id: control

    property bool search: false

    color: enabled ? DesignStyle.primary : DesignStyle.dimmed
    placeholderTextColor: DesignStyle.dimmed
    selectionColor: DesignStyle.filled(AppPalette.accent)
    selectedTextColor: "white"
    font.pixelSize: 13
    leftPadding: search ? 8 + font.pixelSize + 6 : 8
    rightPadding: search && text.length > 0 ? 8 + font.pixelSize + 4 : 8
    topPadding: 5
    bottomPadding: 5

    SymbolIcon {
        visible: control.search
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        name: "magnifyingglass"
        size: control.font.pixelSize - 1
        color: DesignStyle.dimmed
    }

    AbstractButton {
        objectName: "clearSearch"
        visible: control.search && control.text.length > 0
        x: control.width - width - 6
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: control.font.pixelSize + 4
        implicitHeight: control.font.pixelSize + 4
        focusPolicy: Qt.NoFocus
        contentItem: SymbolIcon { name: "xmark.circle.fill"; size: control.font.pixelSize - 2; color: DesignStyle.dimmed }
        Accessible.name: qsTr("Clear")
        onClicked: {
            control.clear();
            control.textEdited();
        }
    }

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 26
        radius: 6
        color: AppPalette.dark ? Qt.rgba(1, 1, 1, control.hovered ? 0.10 : 0.07)
                               : Qt.rgba(1, 1, 1, control.hovered ? 0.95 : 0.85)
        border.width: 1
        // The outline is all that marks an empty field out: 3:1 against the field (a faint
        // one read 1.5:1).
        border.color: DesignStyle.outlineOn(color)
        opacity: control.enabled ? 1 : 0.5

        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 3
            // The design system's ring colour, opaque: the accent faded read below 3:1.
            border.color: DesignStyle.focusRing.a >= 0 ? DesignStyle.focusRingOn(parent.color) : DesignStyle.focusRing
            objectName: "focusRing"
            visible: control.activeFocus
        }
    }
}
