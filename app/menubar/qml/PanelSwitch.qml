import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// A small labelled switch of the tray panel's foot, with its symbol.
RowLayout {
    id: row

    property string symbol
    property string text
    property bool checked
    signal toggled(bool checked)

    Layout.fillWidth: true
    spacing: 6

    SymbolIcon { name: row.symbol; size: 13; color: DesignStyle.primary }
    Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        text: row.text
        font.pixelSize: 12
        color: DesignStyle.primary
    }
    ZelkorSwitch {
        id: toggle
        checked: row.checked
        small: true
        onToggled: {
            row.toggled(checked)
            // Show the owner's state again, whatever it did with the request.
            checked = Qt.binding(() => row.checked)
        }
    }
}
