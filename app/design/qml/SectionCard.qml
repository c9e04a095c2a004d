import QtQuick
import QtQuick.Layouts
import ZelkorPro

// A plain card with an optional header (a GradientLabel with `icon`, or a filled circle
// when no icon is given) above its content. Without `title` there is no header and
// `icon`/`iconColor` are unused. Content items stack 14 apart, leading-aligned; give them
// Layout.fillWidth to span the card.
ZelkorCard {
    id: card

    // Header title; empty for no header.
    property string title
    property string icon
    property color iconColor: AppPalette.accent
    default property alias content: stack.data

    ColumnLayout {
        id: stack
        anchors.fill: parent
        spacing: 14

        GradientLabel {
            visible: card.title.length > 0
            icon: card.icon.length > 0 ? card.icon : "circle.fill"
            title: card.title
            color: card.iconColor
        }
    }
}
