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
        if (explanation.opened) {
            explanation.close()
            return
        }
        // Placed once, as it opens: above the tip where the window has room for it, else
        // below. A position bound to the popup's own height is read again while the popup
        // is being placed, and placing it again never ended (the GUI thread polished
        // forever and drew nothing).
        const room = tip.mapToItem(null, 0, 0).y
        explanation.y = room >= explanation.implicitHeight + 12 ? -explanation.implicitHeight - 4 : tip.height + 4
        explanation.keyboardOpened = tip.activeFocus
        explanation.open()
    }

    Component {
        id: explanationPopup
        Popup {
            // Inside the window by 8 px on every side, a tip at its edge included.
            margins: 8
            width: 240 + 24
            padding: 12
            // It takes the keyboard while open, so that Escape reaches it; the tip gets it
            // back when the keyboard opened it.
            focus: true
            property bool keyboardOpened: false
            onClosed: if (keyboardOpened) tip.forceActiveFocus(Qt.TabFocusReason)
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
