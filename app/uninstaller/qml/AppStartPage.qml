import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// What the uninstaller shows before an app is chosen: what it does, three figures, the
// places it searches for leftovers, and a pointer to the list.
ColumnLayout {
    id: page

    // The screen's AppManagerScreenModel.
    property var manager: null
    readonly property var v: manager ? manager.view : ({})

    spacing: 24

    component Panel: Rectangle {
        radius: 8
        color: palette.base
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
    }

    component StatCard: Panel {
        id: card
        property string title
        property string symbol
        property color tint
        property string value
        property string caption
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 24
        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                Text { textFormat: Text.PlainText; text: card.title; font.pixelSize: 11; font.weight: Font.Medium; color: palette.placeholderText }
                Item { Layout.fillWidth: true }
                SymbolIcon { name: card.symbol; size: 12; color: DesignStyle.symbolOnWindow(card.tint) }
            }
            Text { text: card.value; textFormat: Text.PlainText; font.pixelSize: 17; font.bold: true; color: palette.windowText }
            Text {
                Layout.fillWidth: true
                text: card.caption
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 10
                color: DesignStyle.dimmed
            }
        }
    }

    Item { implicitHeight: 24 }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 10
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 64
            implicitHeight: 64
            radius: 32
            color: Qt.rgba(AppPalette.pink.r, AppPalette.pink.g, AppPalette.pink.b, 0.12)
            SymbolIcon { anchors.centerIn: parent; name: "sparkles.rectangle.stack.fill"; size: 28; color: DesignStyle.symbolOnWindow(AppPalette.pink) }
        }
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("应用管理与深度残留猎手")
            font.pixelSize: 18
            font.bold: true
            color: palette.windowText
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 480
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.v.introText || ""
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: palette.placeholderText
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        spacing: 12
        StatCard {
            title: qsTr("已安装应用")
            symbol: "app.badge"
            tint: AppPalette.blue
            value: page.v.appsCountText || ""
            caption: page.v.appsCaption || ""
        }
        StatCard {
            title: qsTr("应用总占用")
            symbol: "internaldrive"
            tint: AppPalette.orange
            value: page.v.filteredSizeText || ""
            caption: qsTr("应用程序及其关联二进制库")
        }
        StatCard {
            title: qsTr("穿透检索范围")
            symbol: "shield.lefthalf.filled"
            tint: AppPalette.purple
            value: page.v.locationCountText || ""
            caption: qsTr("覆盖 ~/.config、~/.cache、~/.local/share 与 Flatpak 沙盒数据等")
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        spacing: 10
        Text { textFormat: Text.PlainText; text: qsTr("残留穿透排查目录"); font.pixelSize: 12; font.bold: true; color: palette.placeholderText }
        Panel {
            Layout.fillWidth: true
            implicitHeight: locations.implicitHeight
            Column {
                id: locations
                width: parent.width
                Repeater {
                    model: page.manager ? page.manager.locations : []
                    Item {
                        required property var modelData
                        width: locations.width
                        height: 30
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 10
                            anchors.rightMargin: 10
                            spacing: 10
                            SymbolIcon {
                                Layout.preferredWidth: 18
                                name: modelData.icon
                                size: 12
                                color: DesignStyle.symbolOnWindow(modelData.color)
                            }
                            Text { textFormat: Text.PlainText; text: modelData.title; font.pixelSize: 12; font.weight: Font.Medium; color: palette.windowText }
                            Text {
                                Layout.fillWidth: true
                                text: modelData.folder
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: "monospace"
                                font.pixelSize: 11
                                color: palette.placeholderText
                            }
                            Text { textFormat: Text.PlainText; text: modelData.matchText; font.pixelSize: 10; color: DesignStyle.dimmed }
                        }
                        Rectangle {
                            visible: !modelData.last
                            anchors.bottom: parent.bottom
                            x: 32
                            width: parent.width - 32
                            height: 1
                            color: palette.mid
                            opacity: 0.3
                        }
                    }
                }
            }
        }
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 20
        spacing: 8
        SymbolIcon { name: "arrow.left.circle"; color: palette.placeholderText }
        Text {
            textFormat: Text.PlainText
            text: qsTr("从左侧列表选择任意应用，即刻进行全量深度残留扫描。")
            font.pixelSize: 12
            color: palette.placeholderText
        }
    }
}
