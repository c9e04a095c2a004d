import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The frame of every result view: the fixed header, and under it a scrolling column at
// most 720 wide, centred, 16 apart with 16 of padding.
Item {
    id: frame

    property string title
    property int shareState: 0
    property bool canShare: false
    default property alias content: column.data
    /// The width of the content column, for content that is not sized by a layout.
    readonly property alias contentWidth: column.width

    signal share()
    signal dismiss()

    ResultHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        title: frame.title
        shareState: frame.shareState
        canShare: frame.canShare
        onShare: frame.share()
        onDismiss: frame.dismiss()
    }
    ZelkorScrollView {
        id: scroller
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        contentWidth: availableWidth
        contentHeight: column.implicitHeight + 32
        clip: true
        ColumnLayout {
            id: column
            width: Math.min(scroller.availableWidth - 32, 720)
            x: (scroller.availableWidth - width) / 2
            y: 16
            spacing: 16
        }
    }
}
