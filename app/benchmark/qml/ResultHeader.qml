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

    // Round design-system buttons: Tab reaches them, Space and Enter press them.
    component HeaderButton: ZelkorToolButton {
        property bool active: true
        implicitWidth: 40
        implicitHeight: 40
        round: true
        symbolSize: 20
        // An inert share symbol is no Tab stop and shows no hover, yet is drawn in full
        // (disabled, it would be greyed); its clicks are dropped below.
        focusPolicy: active ? Qt.StrongFocus : Qt.NoFocus
        hoverEnabled: active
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
        onClicked: if (header.canShare) header.share()
    }
}
