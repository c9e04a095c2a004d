import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// A row of equal cells, one per item in order: symbol, value (shrinking to 0.6 of its size
// before it is cut) and a capitalised label. The cells share the strip's width.
RowLayout {
    id: strip

    property list<StatItem> items

    spacing: 9

    Repeater {
        model: strip.items

        Control {
            id: cell

            required property StatItem modelData

            Layout.fillWidth: true
            Layout.preferredWidth: 1
            topPadding: 10
            bottomPadding: 10
            leftPadding: 4
            rightPadding: 4

            background: Item {
                Rectangle {
                    anchors.fill: parent
                    radius: 14
                    color: Qt.rgba(1, 1, 1, 0.045)
                }

                HairlineBorder {
                    anchors.fill: parent
                    radius: 14
                    topOpacity: 0.12
                    bottomOpacity: 0.04
                }
            }

            contentItem: ColumnLayout {
                spacing: 5

                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredHeight: 20
                    name: cell.modelData.icon
                    size: 15 * DesignStyle.symbolScale
                    color: DesignStyle.symbolOnWindow(cell.modelData.color)
                }

                Text {
                    Layout.fillWidth: true
                    text: cell.modelData.value
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                    font.pixelSize: 16
                    font.weight: Font.ExtraBold
                    color: DesignStyle.primary
                }

                Text {
                    Layout.fillWidth: true
                    text: cell.modelData.label
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    font.capitalization: Font.AllUppercase
                    font.letterSpacing: 0.4
                    color: DesignStyle.tertiary
                }
            }
        }
    }
}
