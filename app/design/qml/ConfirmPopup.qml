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
    // The confirming button filled with the accent, for an answer that changes nothing lost.
    property bool prominent: false
    // False while the answer cannot be given yet (what it would act on is still being found).
    property bool confirmEnabled: true

    signal confirmed()

    // A question holds the keyboard while it is open: it takes the focus, the first
    // button gets it, Tab and Shift+Tab go round its own buttons only, Escape declines.
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 20
    onOpened: (cancelButton.visible ? cancelButton : confirmButton).forceActiveFocus(Qt.TabFocusReason)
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
                id: cancelButton
                objectName: "confirmCancel"
                visible: popup.cancelText.length > 0
                text: popup.cancelText
                KeyNavigation.tab: confirmButton
                KeyNavigation.backtab: confirmButton
                onClicked: popup.close()
            }
            PlainButton {
                id: confirmButton
                objectName: "confirmAccept"
                text: popup.confirmText
                KeyNavigation.tab: cancelButton.visible ? cancelButton : confirmButton
                KeyNavigation.backtab: cancelButton.visible ? cancelButton : confirmButton
                destructive: popup.destructive
                highlighted: popup.prominent
                enabled: popup.confirmEnabled
                onClicked: popup.confirmed()
            }
        }
    }
}
