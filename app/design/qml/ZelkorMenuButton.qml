import QtQuick
import QtQuick.Controls
import ZelkorPro

// The pop-up menu button of every screen: a bordered button showing the current choice
// with an up-and-down chevron, opening a rounded menu of the choices with the current one
// ticked. Space, Enter, Up or Down opens it; the arrows move through the menu. The choices are
// drawn as plain text, so names from outside are never read as markup.
ComboBox {
    id: control

    font.pixelSize: 12
    leftPadding: 10
    rightPadding: 10 + 16
    topPadding: 4
    bottomPadding: 4
    focusPolicy: Qt.StrongFocus

    // Closed, the style would step the choice on an arrow, Home, End or a typed letter and
    // report it as chosen, so a stray key stored a setting nobody picked from the menu.
    // Closed, Up and Down open the menu; the other keys choose nothing.
    Keys.onPressed: (event) => {
        if (control.popup.visible) return
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            event.accepted = true
            control.popup.open()
        } else if (DesignStyle.isScrollKey(event.key)) {
            event.accepted = true
        } else if (event.text.length > 0 && event.text.charCodeAt(0) > 0x20
                   && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))) {
            event.accepted = true
        }
    }

    // Wide enough for its longest choice, measured again whenever the choices change (a
    // new language brings new names). The style measures choices only for a text input.
    property real widestChoice: 0
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, widestChoice + leftPadding + rightPadding)

    function measureChoices() {
        let widest = 0;
        for (let i = 0; i < count; ++i) {
            choiceMetrics.text = textAt(i);
            widest = Math.max(widest, choiceMetrics.advanceWidth);
        }
        widestChoice = Math.ceil(widest);
    }
    onModelChanged: measureChoices()
    onCountChanged: measureChoices()
    onFontChanged: measureChoices()
    Component.onCompleted: measureChoices()

    TextMetrics {
        id: choiceMetrics
        font: control.font
    }

    indicator: SymbolIcon {
        x: control.width - width - 8
        y: (control.height - height) / 2
        name: "chevron.down"
        size: 10
        color: DesignStyle.dimmed
    }

    contentItem: Text {
        text: control.displayText
        textFormat: Text.PlainText
        font: control.font
        color: control.enabled ? DesignStyle.primary : DesignStyle.dimmed
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 24
        radius: 6
        color: AppPalette.dark ? Qt.rgba(1, 1, 1, control.down ? 0.18 : control.hovered ? 0.14 : 0.10)
                               : Qt.rgba(0, 0, 0, control.down ? 0.12 : control.hovered ? 0.08 : 0.05)
        border.width: 1
        border.color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(0, 0, 0, 0.14)
        opacity: control.enabled ? 1 : 0.5

        FocusRing {
            control: control
            radiusOfControl: parent.radius
        }
    }

    delegate: ItemDelegate {
        id: choice

        required property int index
        readonly property string label: control.textAt(index)

        width: ListView.view ? ListView.view.width : implicitWidth
        leftPadding: control.choiceLeftPadding
        rightPadding: control.choiceRightPadding
        topPadding: 4
        bottomPadding: 4
        font: control.font
        highlighted: control.highlightedIndex === index

        contentItem: Text {
            text: choice.label
            textFormat: Text.PlainText
            font: choice.font
            color: choice.highlighted ? "white" : choice.enabled ? DesignStyle.primary : DesignStyle.dimmed
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }

        background: Rectangle {
            radius: 4
            color: choice.highlighted ? DesignStyle.filled(AppPalette.accent) : "transparent"

            SymbolIcon {
                x: 7
                anchors.verticalCenter: parent.verticalCenter
                visible: control.currentIndex === choice.index
                name: "checkmark"
                size: 10
                color: choice.highlighted ? "white" : DesignStyle.primary
            }
        }
    }

    // A choice in the open menu has the tick's room before it (24) and 10 after, inside
    // the menu's padding of 4: wider than the button's own padding, so a menu only as wide
    // as the button would cut its widest choice.
    readonly property real choiceLeftPadding: 24
    readonly property real choiceRightPadding: 10

    popup: Popup {
        y: control.height + 2
        width: Math.max(control.width, control.widestChoice + control.choiceLeftPadding
                                       + control.choiceRightPadding + leftPadding + rightPadding)
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 400)
        padding: 4

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ZelkorScrollBar {}
        }

        background: ZelkorMenuBackground {}
    }
}
