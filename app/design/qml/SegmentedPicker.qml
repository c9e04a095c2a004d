import QtQuick
import QtQuick.Controls
import ZelkorPro

// A segmented control: one segment per option, the selected one raised. It only reports
// the user's choice through activated(index); the owner stores it and binds currentIndex.
// A click on the segment already selected chooses nothing new and reports nothing, so an
// owner that acts on activated (a fan mode, a charge limit) never repeats what stands.
Rectangle {
    id: picker

    property var options: []
    property int currentIndex: 0
    // Accessible name of the control; not shown.
    property string label

    signal activated(int index)

    implicitWidth: segments.implicitWidth + 4
    implicitHeight: 26
    radius: 7
    color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)

    Accessible.role: Accessible.PageTabList
    Accessible.name: label

    Row {
        id: segments
        anchors.centerIn: parent

        Repeater {
            model: picker.options

            AbstractButton {
                id: segment

                required property int index
                required property string modelData

                readonly property bool selected: index === picker.currentIndex

                implicitWidth: Math.max(64, segmentLabel.implicitWidth + 28)
                implicitHeight: 22
                checkable: false
                focusPolicy: Qt.TabFocus
                text: modelData

                Accessible.role: Accessible.PageTab
                Accessible.name: modelData
                Accessible.checked: selected

                onClicked: {
                    if (index !== picker.currentIndex)
                        picker.activated(index)
                }

                background: Item {
                    Rectangle {
                        anchors.fill: parent
                        radius: 5
                        visible: segment.selected
                        color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.22) : "white"
                        border.width: AppPalette.dark ? 0 : 0.5
                        border.color: Qt.rgba(0, 0, 0, 0.08)
                    }
                    // Separators sit between two unselected neighbours only.
                    Rectangle {
                        width: 1
                        height: parent.height - 10
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        visible: segment.index > 0 && !segment.selected
                                 && segment.index - 1 !== picker.currentIndex
                        color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.15) : Qt.rgba(0, 0, 0, 0.12)
                    }
                    FocusRing {
                        control: segment
                        anchors.margins: -1
                        radiusOfControl: 5
                    }
                }

                contentItem: Text {
                    id: segmentLabel
                    text: segment.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: segment.selected ? Font.Medium : Font.Normal
                    color: segment.pressed ? DesignStyle.secondary : palette.windowText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
