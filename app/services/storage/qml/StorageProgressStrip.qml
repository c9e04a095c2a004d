import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// One row with a determinate bar and "<text> <current>/<total>" at the leading edge.
RowLayout {
    id: strip

    property string text
    property int current: 0
    property int total: 0

    spacing: 10

    ZelkorProgressBar {
        Layout.leftMargin: 16
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        Layout.maximumWidth: 220
        Layout.fillWidth: true
        from: 0
        // A total of 0 or 1 draws over 0..1, so nothing divides by zero.
        to: strip.total > 1 ? strip.total : 1
        value: strip.current
    }

    Text {
        text: qsTr("%1 %2/%3").arg(strip.text).arg(strip.current).arg(strip.total)
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: palette.placeholderText
    }

    Item {
        Layout.fillWidth: true
        Layout.rightMargin: 16
    }
}
