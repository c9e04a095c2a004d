import QtQuick
import QtQuick.Controls
import ZelkorPro

// An info button that opens a short explanation above itself; hovering shows it too.
AbstractButton {
    id: tip

    implicitWidth: 18
    implicitHeight: 18
    hoverEnabled: true
    contentItem: SymbolIcon {
        name: "info.circle"
        size: 13
        color: palette.placeholderText
    }
    background: null

    ToolTip.visible: hovered && !popup.opened
    ToolTip.text: text

    onClicked: popup.opened ? popup.close() : popup.open()

    Popup {
        id: popup
        y: -height - 4
        width: 240 + 24
        padding: 12
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        contentItem: Text {
            text: tip.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: palette.placeholderText
        }
    }
}
