import QtQuick
import ZelkorPro

// An application's icon from a file the list found; a generic app symbol when it has
// none or the icon theme does not know it.
Item {
    id: glyph

    property string source
    property real size: 30

    implicitWidth: size
    implicitHeight: size

    Image {
        id: image
        anchors.fill: parent
        visible: glyph.source.length > 0 && status === Image.Ready
        source: glyph.source
        sourceSize: Qt.size(glyph.size * 2, glyph.size * 2)
        asynchronous: true
        fillMode: Image.PreserveAspectFit
    }
    Rectangle {
        anchors.fill: parent
        visible: !image.visible
        radius: glyph.size / 4
        color: Qt.rgba(0.5, 0.5, 0.5, 0.14)
        SymbolIcon {
            anchors.centerIn: parent
            name: "app.badge"
            size: glyph.size * 0.55
            color: palette.placeholderText
        }
    }
}
