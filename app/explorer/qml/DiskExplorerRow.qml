import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// One entry of the space explorer: symbol tile, name with the hidden mark and item
// count, size, the share bar of the current folder and the modification date. A tap on
// a folder walks into it; a right tap asks the screen for the context menu.
Rectangle {
    id: row

    required property int index
    required property string name
    required property string sizeText
    required property bool isDirectory
    required property string countText
    required property real fraction
    required property string symbol
    required property string dateText
    required property bool hiddenName
    required property string accent
    property color accentColor: palette.placeholderText

    signal openRequested()
    /// The screen holds the one context menu (open, reveal, move to the Trash) for every
    /// row: a menu per row would be built again for each row whenever the rows reset.
    signal menuRequested(point at)

    implicitHeight: content.implicitHeight + 12
    radius: 8
    color: Qt.rgba(0.5, 0.5, 0.5, 0.04)

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 12

        Rectangle {
            implicitWidth: 30
            implicitHeight: 30
            radius: 9
            color: Qt.rgba(row.accentColor.r, row.accentColor.g, row.accentColor.b, 0.13)
            SymbolIcon {
                anchors.centerIn: parent
                name: row.symbol
                size: 15
                color: DesignStyle.symbolOnWindow(row.accentColor)
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 5

            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                SymbolIcon {
                    visible: row.hiddenName
                    name: "eye.slash"
                    size: 10
                    opacity: 0.5
                }
                // The name takes what it needs, up to what the count leaves free.
                Item {
                    Layout.fillWidth: true
                    implicitHeight: nameText.implicitHeight
                    Text {
                        id: nameText
                        width: Math.min(implicitWidth, parent.width - (countLabel.visible ? countLabel.implicitWidth + 4 : 0))
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font.pixelSize: 12
                        color: palette.windowText
                    }
                    Text {
                        id: countLabel
                        x: nameText.width + 4
                        anchors.verticalCenter: nameText.verticalCenter
                        visible: row.countText.length > 0
                        text: row.countText
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        color: palette.placeholderText
                    }
                }
                Text {
                    text: row.sizeText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: DesignStyle.readableOnWindow(row.accentColor)
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 5
                radius: 4
                color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, row.fraction))
                    height: parent.height
                    radius: 4
                    color: Qt.rgba(row.accentColor.r, row.accentColor.g, row.accentColor.b, 0.6)
                }
            }

            Text {
                visible: row.dateText.length > 0
                text: row.dateText
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: palette.placeholderText
            }
        }

        SymbolIcon {
            visible: row.isDirectory
            name: "chevron.right"
            size: 13
            opacity: 0.5
        }
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: if (row.isDirectory) row.openRequested()
    }
    // The right-click; the keyboard asks through the list, which holds the focus.
    ZelkorMenuRow {
        anchors.fill: parent
        hasMenu: true
        activeFocusOnTab: false
        onMenuRequested: (at) => row.menuRequested(at)
    }
}
