import QtQuick
import QtQuick.Layouts
import ZelkorPro

// One engine's score in the All view: symbol chip, title, the score (or "Invalid" in red)
// shrinking to fit on one line, and an optional caption. A failed engine's caption is its
// reason and is shown whole, the card growing to hold it.
Item {
    id: card

    property string icon
    property color color: AppPalette.blue
    property color iconColor: color
    property string title
    property string score
    property string caption
    property bool wholeCaption: false

    Layout.fillWidth: true
    implicitHeight: column.height + 24

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: DesignStyle.withOpacity(DesignStyle.primary, 0.05)
    }
    Column {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 8
        Rectangle {
            implicitWidth: 30
            implicitHeight: 30
            radius: 12
            color: DesignStyle.withOpacity(card.iconColor, 0.13)
            SymbolIcon { anchors.centerIn: parent; name: card.icon; size: 14; color: DesignStyle.symbolOnWindow(card.iconColor) }
        }
        Text {
            text: card.title
            textFormat: Text.PlainText
            font.pixelSize: DesignStyle.caption
            font.weight: Font.DemiBold
            color: DesignStyle.secondary
        }
        Text {
            objectName: "engineScore"
            width: parent.width
            text: card.score
            textFormat: Text.PlainText
            font.pixelSize: 24
            font.weight: Font.Black
            color: DesignStyle.readableOnWindow(card.color)
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 14
            maximumLineCount: 1
        }
        Text {
            objectName: "engineCaption"
            visible: card.caption.length > 0
            width: parent.width
            text: card.caption
            textFormat: Text.PlainText
            font.pixelSize: DesignStyle.caption2
            color: DesignStyle.tertiary
            wrapMode: Text.Wrap
            maximumLineCount: card.wholeCaption ? 1000 : 2
            elide: card.wholeCaption ? Text.ElideNone : Text.ElideRight
        }
    }
}
