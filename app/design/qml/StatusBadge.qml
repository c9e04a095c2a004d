import QtQuick
import QtQuick.Layouts
import ZelkorPro

// A state marker: a glowing dot and a short text on a capsule tinted with `color`. An
// empty text still shows the dot.
Item {
    id: badge

    property string text
    property color color: AppPalette.success

    implicitWidth: content.implicitWidth + 16
    implicitHeight: content.implicitHeight + 8

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: DesignStyle.withOpacity(badge.color, 0.12)
    }

    RowLayout {
        id: content
        anchors.centerIn: parent
        spacing: 4

        Item {
            Layout.preferredWidth: 6
            Layout.preferredHeight: 6

            SoftCircle {
                anchors.centerIn: parent
                diameter: 6
                blur: 3
                color: DesignStyle.withOpacity(badge.color, 0.6)
            }

            Rectangle {
                anchors.fill: parent
                radius: 3
                color: badge.color
            }
        }

        Text {
            text: badge.text
            textFormat: Text.PlainText
            font.pixelSize: DesignStyle.caption
            font.weight: Font.Medium
            color: DesignStyle.primary
        }
    }
}
