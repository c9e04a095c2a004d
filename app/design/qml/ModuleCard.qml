import QtQuick
import QtQuick.Layouts
import ZelkorPro

// A clickable card for one module of a suite: symbol chip, title, the last score (or "—" in
// the secondary colour) and an optional caption, with a chevron in the top-trailing corner.
// Takes the whole width offered. Emits clicked() when clicked or activated from the keyboard.
Item {
    id: card

    property string icon
    property color color: AppPalette.accent
    property string title
    // Last score; empty for none.
    property string score
    // Note under the score; empty for none.
    property string caption

    signal clicked()

    readonly property bool pressed: mouse.pressed

    Layout.fillWidth: true
    // Tiles side by side share the width equally, whatever their texts.
    Layout.preferredWidth: 1
    implicitWidth: content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 24
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: card.clicked()
    Keys.onSpacePressed: card.clicked()
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 16
        // Pressed, the card deepens rather than fades: faded, its texts would read below 4.5:1.
        color: DesignStyle.withOpacity(DesignStyle.primary, card.pressed ? 0.1 : 0.05)
    }

    FocusRing {
        control: card
        radiusOfControl: 16
    }

    HairlineBorder {
        anchors.fill: parent
        radius: 16
        topOpacity: 0.12
        bottomOpacity: 0.04
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 0

        Rectangle {
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            radius: 12
            color: DesignStyle.withOpacity(card.color, 0.14)

            SymbolIcon {
                anchors.centerIn: parent
                name: card.icon
                size: 15 * DesignStyle.symbolScale
                color: DesignStyle.symbolOnWindow(card.color)
            }
        }

        Text {
            Layout.topMargin: 8
            Layout.fillWidth: true
            text: card.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: Font.Bold
            color: DesignStyle.primary
        }

        Text {
            Layout.topMargin: 2
            Layout.fillWidth: true
            text: card.score.length > 0 ? card.score : "—"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 20
            font.weight: Font.ExtraBold
            color: card.score.length > 0 ? DesignStyle.readableOnWindow(card.color) : DesignStyle.secondary
        }

        Text {
            visible: card.caption.length > 0
            Layout.topMargin: 1
            Layout.fillWidth: true
            text: card.caption
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 10
            color: DesignStyle.secondary
        }
    }

    SymbolIcon {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        name: "chevron.right"
        size: 11 * DesignStyle.symbolScale
        color: DesignStyle.tertiary
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        onClicked: card.clicked()
    }
}
