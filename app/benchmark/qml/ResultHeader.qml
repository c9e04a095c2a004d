import QtQuick
import QtQuick.Layouts
import ZelkorPro

// The top line of a result view: a close button, the title and the share control. The
// share control is a button while a share action is given (it takes presses in every
// state) and an inert image of the state symbol otherwise.
RowLayout {
    id: header

    property string title
    // 0 idle, 1 sharing, 2 shared, 3 failed.
    property int shareState: 0
    property bool canShare: false

    signal share()
    signal dismiss()

    readonly property string stateSymbol: shareState === 1 ? "arrow.clockwise"
                                        : shareState === 2 ? "checkmark.circle.fill" : "square.and.arrow.up"

    spacing: 8

    component HeaderButton: Item {
        id: round
        property string symbol
        property bool active: true
        signal clicked()
        implicitWidth: 40
        implicitHeight: 40
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(1, 1, 1, 0.08)
        }
        SymbolIcon {
            anchors.centerIn: parent
            name: round.symbol
            size: 20
            color: DesignStyle.primary
        }
        MouseArea {
            anchors.fill: parent
            enabled: round.active
            cursorShape: round.active ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: round.clicked()
        }
    }

    HeaderButton {
        objectName: "closeButton"
        symbol: "chevron.left"
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Close")
        onClicked: header.dismiss()
    }
    Item { Layout.fillWidth: true }
    Text {
        objectName: "resultTitle"
        text: header.title
        textFormat: Text.PlainText
        font.pixelSize: DesignStyle.headline
        font.weight: Font.DemiBold
        color: DesignStyle.primary
    }
    Item { Layout.fillWidth: true }
    HeaderButton {
        objectName: "shareButton"
        symbol: header.stateSymbol
        active: header.canShare
        Accessible.role: header.canShare ? Accessible.Button : Accessible.Graphic
        Accessible.name: qsTr("Share")
        onClicked: header.share()
    }
}
