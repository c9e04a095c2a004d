import QtQuick
import QtQuick.Controls
import ZelkorPro

// An info button that opens a short explanation above itself; hovering shows it too.
AbstractButton {
    id: tip

    implicitWidth: 18
    implicitHeight: 18
    hoverEnabled: true
    Keys.onReturnPressed: DesignStyle.pressByKey(tip)
    Keys.onEnterPressed: DesignStyle.pressByKey(tip)
    contentItem: SymbolIcon {
        name: "info.circle"
        size: 13
        color: palette.placeholderText
    }
    // Nothing behind the symbol but the keyboard's ring.
    background: Item {
        FocusRing {
            control: tip
            radiusOfControl: 9
        }
    }

    // The explanation exists only once it was asked for: lists show a tip in many rows,
    // and a popup in each one made every row several times dearer to build.
    property Popup explanation: null

    // The hover tip is rich-text capable; a text that holds outside names (paths) is
    // shown only in the plain-text explanation.
    property bool hoverTip: true

    ToolTip.visible: hoverTip && hovered && !(explanation && explanation.opened)
    ToolTip.text: text

    onClicked: {
        if (!explanation) explanation = explanationPopup.createObject(tip)
        explanation.opened ? explanation.close() : explanation.open()
    }

    Component {
        id: explanationPopup
        Popup {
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
}
