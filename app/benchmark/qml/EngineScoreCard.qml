import QtQuick
import QtQuick.Layouts
import ZelkorPro

// One engine's score in the All view: symbol chip, title, the score (or "Invalid" in red)
// shrinking to fit on one line, and an optional caption (a failed engine's reason).
Item {
    id: card

    property string icon
    property color color: AppPalette.blue
    property color iconColor: color
    property string title
    property string score
    property string caption
    property int captionLines: 2

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 24

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: DesignStyle.withOpacity(DesignStyle.primary, 0.05)
    }
    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 8
        Rectangle {
            implicitWidth: 30
            implicitHeight: 30
            radius: 12
            color: DesignStyle.withOpacity(card.iconColor, 0.13)
            SymbolIcon { anchors.centerIn: parent; name: card.icon; size: 14; color: card.iconColor }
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
            Layout.fillWidth: true
            text: card.score
            textFormat: Text.PlainText
            font.pixelSize: 24
            font.weight: Font.Black
            color: card.color
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 14
            maximumLineCount: 1
        }
        Text {
            visible: card.caption.length > 0
            Layout.fillWidth: true
            text: card.caption
            textFormat: Text.PlainText
            font.pixelSize: DesignStyle.caption2
            color: DesignStyle.tertiary
            wrapMode: Text.Wrap
            maximumLineCount: card.captionLines
            elide: Text.ElideRight
        }
    }
}
