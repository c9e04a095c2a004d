import QtQuick
import QtQuick.Layouts
import ZelkorPro

// A one-line notice in its own card: a symbol and a secondary text, leading-aligned.
ZelkorCard {
    id: notice

    property string symbol
    property string text

    padding: 16

    RowLayout {
        anchors.fill: parent
        spacing: 10
        SymbolIcon { name: notice.symbol; size: 14; color: DesignStyle.secondary }
        Text {
            Layout.fillWidth: true
            text: notice.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: DesignStyle.secondary
        }
    }
}
