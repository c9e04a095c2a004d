import QtQuick
import QtQuick.Controls
import ZelkorPro

// A modal question with a title, a message and two buttons (or one when `cancelText` is
// empty). A plain popup: wrapped texts in a Dialog loop their heights on this Qt.
Popup {
    id: popup

    property string title
    property string message
    property string confirmText
    property string cancelText: qsTr("取消")
    // The confirming button's text in red, for a question whose answer removes files.
    property bool destructive: true

    signal confirmed()

    modal: true
    padding: 20
    background: ZelkorMenuBackground {
        radius: 12
    }

    contentItem: Column {
        spacing: 14
        Text {
            width: popup.availableWidth
            text: popup.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            font.bold: true
            color: DesignStyle.primary
        }
        Text {
            width: popup.availableWidth
            visible: popup.message.length > 0
            text: popup.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: DesignStyle.primary
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            PlainButton {
                visible: popup.cancelText.length > 0
                text: popup.cancelText
                onClicked: popup.close()
            }
            PlainButton {
                text: popup.confirmText
                destructive: popup.destructive
                onClicked: popup.confirmed()
            }
        }
    }
}
