import QtQuick
import ZelkorPro

// Stands in for a screen whose subsystem is not built yet: shows the screen's name.
Item {
    id: placeholder

    property string screenName

    implicitWidth: 400
    implicitHeight: 300

    Column {
        anchors.centerIn: parent
        spacing: 10

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "hammer"
            size: 40
            color: DesignStyle.tertiary
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: placeholder.screenName
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: DesignStyle.secondary
        }
    }
}
